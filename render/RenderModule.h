#pragma once

class EngineModules;

// The renderer's registration entry: textures built from image files
// (PNG, JPEG, DDS and ATF by extension) and the GPU manager's upload step,
// which the step loader runs within its frame budget.
void registerRenderModule(EngineModules& modules);
