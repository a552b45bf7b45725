#pragma once

class EngineModules;

// The cut-scene's type record.
void registerStoryModule(EngineModules& modules);
