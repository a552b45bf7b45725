#pragma once

class EngineModules;

// The 3D draws' registration entry: the off-screen maps join the passes the
// grab image runs before it captures a frame.
void registerRenderSceneModule(EngineModules& modules);
