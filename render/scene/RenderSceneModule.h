#pragma once

class EngineModules;

// The 3D draws' registration entry: the off-screen maps join the passes the
// grab image runs before it captures a frame; movables draw through the
// entity draw and the map layer's glow list through the mesh passes.
void registerRenderSceneModule(EngineModules& modules);
