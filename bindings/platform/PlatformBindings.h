#pragma once

class EngineModules;

// The class tables of the platform layer's classes (input, sound, the socket,
// the asset queue, the platform). Enters the core area first.
void registerPlatformBindings(EngineModules& modules);
