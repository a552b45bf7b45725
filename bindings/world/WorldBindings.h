#pragma once

class EngineModules;

// The class tables of the world (shapes, terrain, scenes, maps, cut-scenes).
// Enters the display and model areas first.
void registerWorldBindings(EngineModules& modules);
