#pragma once

class EngineModules;

// The composition root: every library's registration entry, in layer
// order. A new library adds its one call here.
void registerEngineModules(EngineModules& modules);
