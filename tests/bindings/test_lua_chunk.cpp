// The script tests' shared chunk runner and the frame stepping their scripts
// call as test.run(ms, steps).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/LuaChunk.h"

namespace {

struct CountingEngine {
    std::vector<float> frames;
    int ended = 0;
    void frame(float ms) { frames.push_back(ms); }
    void endFrame() { ++ended; }
};

// Has to be a namespace-scope variable: luaRunEndedFrames takes its address as a template
// argument, which needs static storage, and the fixture's member has none. SetUp points it at that
// member for each test and TearDown clears it.
CountingEngine* sEngine = nullptr;

class LuaChunkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        sEngine = &engine;
        lua_newtable(L);
        lua_pushcfunction(L, (&luaRunEndedFrames<CountingEngine, &sEngine>));
        lua_setfield(L, -2, "run");
        lua_setglobal(L, "test");
    }
    void TearDown() override
    {
        sEngine = nullptr;
        lua_close(L);
    }

    CountingEngine engine;
    lua_State* L = nullptr;
};

}  // namespace

TEST_F(LuaChunkTest, AChunkRunsOrAnswersItsErrorWithTheStackLeftAsItWas)
{
    const int top = lua_gettop(L);
    EXPECT_EQ(runLuaChunk(L, "x = 40 + 2"), "");
    lua_getglobal(L, "x");
    EXPECT_EQ(lua_tonumber(L, -1), 42);
    lua_pop(L, 1);

    const std::string failed = runLuaChunk(L, "local function inner() error('boom') end\ninner()");
    EXPECT_NE(failed.find("boom"), std::string::npos) << failed;
    EXPECT_NE(failed.find("stack traceback"), std::string::npos) << failed;
    const std::string syntax = runLuaChunk(L, "x = ");
    EXPECT_NE(syntax.find("unexpected symbol"), std::string::npos) << syntax;
    EXPECT_NE(runLuaFile(L, "/nonexistent/script.lua").find("cannot open"), std::string::npos);
    // Covers the success, the runtime error, the syntax error and the unopened file together: a
    // message or traceback left behind by one of them would show here.
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaChunkTest, StepCountsSaturateLikeEveryScriptInteger)
{
    struct Case {
        const char* steps;
        int frames;
    };
    // A nil count means one frame, and 2.9 is cut to 2. NaN (0/0) counts as 0, and negative counts
    // down to minus infinity run no frame.
    const Case cases[] = {
        {"nil", 1}, {"3", 3}, {"2.9", 2}, {"0", 0}, {"-1", 0}, {"0/0", 0}, {"-1/0", 0}, {"-2^40", 0},
    };
    for (const Case& c : cases) {
        // Assigns in place, so sEngine still points at this object while its records start empty.
        engine = CountingEngine();
        const std::string chunk = std::string("test.run(16, ") + c.steps + ")";
        EXPECT_EQ(runLuaChunk(L, chunk.c_str()), "") << c.steps;
        EXPECT_EQ(engine.frames, std::vector<float>(static_cast<std::size_t>(c.frames), 16.0f)) << c.steps;
        EXPECT_EQ(engine.ended, c.frames) << "every frame is ended: " << c.steps;
    }

    // Beyond the int range the count is the nearest limit, not a wrapped value.
    struct Limit {
        double value;
        int count;
    };
    // The finite pair lies one past each end of the int range: 2147483648 is INT_MAX + 1 and
    // -2147483649 is INT_MIN - 1. luaStepCount is called directly, since test.run would really
    // step INT_MAX frames.
    const Limit limits[] = {{1e300, INT_MAX},        {HUGE_VAL, INT_MAX},      {-HUGE_VAL, INT_MIN},
                            {2147483648.0, INT_MAX}, {-2147483649.0, INT_MIN}, {std::nan(""), 0}};
    for (const Limit& l : limits) {
        lua_pushnumber(L, l.value);
        EXPECT_EQ(luaStepCount(L, lua_gettop(L)), l.count) << l.value;
        lua_pop(L, 1);
    }
}
