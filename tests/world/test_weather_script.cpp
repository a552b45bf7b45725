// The weather record's script fields, run as Lua chunks of plain asserts:
// integers truncated and saturated, vectors and colours copied in and read
// by reference, and records that the scene deletes reading as invalid.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <climits>
#include <string>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/world/WorldBindings.h"
#include "core/QXScheduler.h"
#include "tests/support/LuaChunk.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"
#include "world/QXSceneWeatherSet.h"
#include "world/WorldModule.h"

namespace {

// Gives each test a fresh Lua state with the world bindings loaded and an empty weather set on the
// C++ side. A test publishes a record from the set as a Lua global, runs a chunk against it, then
// checks the same record from C++, so both sides must agree on one object. An empty string from
// run means that no assert or other error stopped the chunk.
class WeatherScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module and its bindings go into testModules() first, because registerScriptApi below
        // builds the script API from that list.
        registerWorldModule(testModules());
        registerWorldBindings(testModules());
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
    }
    void TearDown() override
    {
        // Detaching needs a state that is still open, so it comes before lua_close. Both run
        // before the fixture's members, the weather set included, are destroyed.
        ScriptHost::detach(L);
        lua_close(L);
    }
    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }
    void global(const char* name, QXSceneWeather* weather)
    {
        // Pushes the record's own address, so script writes land in the set's record and not in a
        // copy.
        tolua_pushusertype(L, weather, "QXSceneWeather");
        lua_setglobal(L, name);
    }

    QXScheduler scheduler;
    QXSceneWeatherSet set;
    lua_State* L = nullptr;
};

TEST_F(WeatherScriptTest, FieldsReadDefaultsAndStoreWhatScriptsWrite)
{
    set.appendDefaultWeather();
    global("w", set.addWeather(5));
    EXPECT_EQ(run(R"(
        assert(w.mID == 5)
        assert(w.mSpecularPower == 100)
        assert(w.mSkyboxScale == 1)
        assert(w.mWeatherEffectUrl == "" and w.mSkyboxUrl == "" and w.mFloorEffectUrl == "")
        assert(w.mLightDirection.z == -2)
        assert(w.mDiffuseColour.r == 0.5 and w.mDiffuseColour.a == 1)
        w.mID = 3.9
        assert(w.mID == 3)
        w.mSkyboxScale = 2.5
        assert(w.mSkyboxScale == 2.5)
        w.mCameraLampRange = 1e300
        w.mSpecularPower = -1e300
        w.mWeatherEffectUrl = "fx/rain.effect"
        w.mLightningEffectInterval = 3000
    )"),
              "");
    // Looked up as 3, not 5: the chunk's write of 3.9 to mID was truncated and renamed the record.
    QXSceneWeather* w = set.getWeather(3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mSkyboxScale, 2.5f);
    // 1e300 is far outside int, where a plain C++ cast would be undefined, so the binding has to
    // clamp it.
    EXPECT_EQ(w->mCameraLampRange, INT_MAX);
    EXPECT_EQ(w->mSpecularPower, INT_MIN);
    EXPECT_EQ(w->mWeatherEffectUrl, "fx/rain.effect");
    EXPECT_EQ(w->mLightningEffectInterval, 3000.0f);
}

TEST_F(WeatherScriptTest, VectorsAreCopiedInAndReadByReference)
{
    set.appendDefaultWeather();
    global("w", set.getWeather(0));
    EXPECT_EQ(run(R"(
        local v = QXVector2:new_local(10, 20)
        w.mFogParams = v
        v.y = 99
        assert(w.mFogParams.y == 20)
        local read = w.mFogParams
        read.y = 500
        assert(w.mFogParams.y == 500)
        local c = QXColor:new_local(0.25, 0.5, 0.75, 1)
        w.mFogColour = c
        c.r = 0
        assert(w.mFogColour.r == 0.25)
    )"),
              "");
    EXPECT_EQ(set.getWeather(0)->mFogParams.x, 10.0f);
    // 500 came through the reference held in read; the earlier 99 went only to the script's own v.
    EXPECT_EQ(set.getWeather(0)->mFogParams.y, 500.0f);
    EXPECT_EQ(set.getWeather(0)->mFogColour.b, 0.75f);
}

TEST_F(WeatherScriptTest, ADeletedRecordAndItsFieldsReadAsInvalid)
{
    set.appendDefaultWeather();
    global("w", set.addWeather(7));
    // Assigned without local, so these references stay globals and later chunks can use them after
    // the record is deleted.
    ASSERT_EQ(run("fog = w.mFogParams light = w.mLightDirection lamp = w.mCameraLampColour"), "");
    ASSERT_TRUE(set.delWeather(7));
    struct Case {
        const char* chunk;
        const char* what;
    };
    // Each chunk must fail with an error text, including those that reach the record only through
    // a field fetched earlier.
    for (const Case& c : {Case{"return w.mID", "the record"}, Case{"w.mSkyboxUrl = 'x'", "writing the record"},
                          Case{"return fog.y", "a pair of it"}, Case{"light.x = 1", "a vector of it"},
                          Case{"return lamp.g", "a colour of it"}})
        EXPECT_NE(run(c.chunk), "") << c.what;
    // Others are untouched.
    global("z", set.getWeather(0));
    EXPECT_EQ(run("assert(z.mID == 0 and z.mFogParams.y == 0)"), "");
}

}  // namespace
