#pragma once

struct lua_State;

// The world's globals in a server state: maps, scenes, positions, movement,
// area scans and the zone and scene broadcasts. Opens after the link's
// package, whose objects it places; makes the run's world (kept by the
// state) and enters its movement and AI ticks into the server's loop.
void registerServerWorldScriptApi(lua_State* L);
