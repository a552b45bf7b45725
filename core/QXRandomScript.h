#pragma once

struct lua_State;

// The client scripts' math.random and math.randomseed, drawing from and
// seeding the engine's own sequence (QXRandom). The engine's draws on the
// main thread (particles, QXMath.random, QXUtils.getRandomFixed) and the
// scripts' therefore share one sequence, so a seed makes all of them repeat.
class QXRandomScript {
public:
    // Replaces the two functions of the math table in L.
    static void install(lua_State* L);
};
