#pragma once

class EngineModules;

// The server's world: opens the maps, scenes, movement and scan globals in
// the server state, after the link's.
void registerServerWorldModule(EngineModules& modules);
