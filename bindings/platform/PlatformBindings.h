#pragma once

class EngineModules;

// The script API of the platform layer: the class tables of its classes
// (input, sound, the socket, the asset queue, the platform), then the members
// of the sound manager and its sounds. Enters the core area first.
void registerPlatformBindings(EngineModules& modules);
