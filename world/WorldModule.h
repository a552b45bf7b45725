#pragma once

class EngineModules;

// The world's types, the shape describer of the 2D draw path, the ".map"
// asset builder and the platform's map operations.
void registerWorldModule(EngineModules& modules);
