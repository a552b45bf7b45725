#pragma once

class EngineModules;

// The class tables of the renderer's classes (textures, bitmaps, camera,
// frustum, plane, render settings, shadow and reflection maps). Enters the
// core area first.
void registerRenderBindings(EngineModules& modules);
