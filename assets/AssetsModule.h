#pragma once

class EngineModules;

// The asset library's registration entry: the platform's loader factory
// and the local cache's upkeep (cleanCache, pushResource).
void registerAssetsModule(EngineModules& modules);
