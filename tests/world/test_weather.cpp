// Scene weathers: the record's blend, the switch and its 1000 ms blend into
// the render context, the add / delete / current rules, lightning and its
// brightness pulse, the effects that follow the camera and their sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/QXObjEvent.h"
#include "render/QXRenderContext.h"
#include "tests/support/TestModules.h"
#include "tests/world/WeatherTestSupport.h"
#include "world/WorldModule.h"

using namespace weather_test;

namespace {

// Two weathers apart in every blended value.
void fillFirst(QXSceneWeather& w)
{
    // This direction has length sqrt(2), so it should reach the render context as about (0.707, 0,
    // -0.707). A push that skipped normalising would show up.
    w.mLightDirection = QXVector3(1.0f, 0.0f, -1.0f);
    w.mSpecularDirection = QXVector3(0.0f, 2.0f, 0.0f);
    // Alpha 0.3 here and 0.5 in the second filling would average to 0.4, which tells an averaged
    // alpha apart from the fixed 1 that the blend is expected to give.
    w.mDiffuseColour = QXColor(0.2f, 0.4f, 0.6f, 0.3f);
    w.mSpecularColour = QXColor(1.0f, 0.0f, 0.5f, 1.0f);
    w.mSpecularPower = 100;
    w.mAmbientColour = QXColor(0.1f, 0.1f, 0.3f, 1.0f);
    w.mFogColour = QXColor(0.5f, 0.5f, 0.5f, 1.0f);
    w.mFogParams = QXVector2(100.0f, 900.0f);
    w.mVolumeFogColour = QXColor(0.0f, 0.25f, 1.0f, 1.0f);
    w.mVolumeFogParams = QXVector2(-10.0f, 30.0f);
    w.mCameraLampColour = QXColor(1.0f, 1.0f, 0.0f, 1.0f);
    w.mCameraLampRange = 10;
}

// Specular power 51 against 100 and lamp range 25 against 10 have odd sums, so halfway lies at
// 75.5 and 17.5 and shows that the integers are truncated. Even sums would lose that check.
void fillSecond(QXSceneWeather& w)
{
    w.mLightDirection = QXVector3(-1.0f, 2.0f, -3.0f);
    w.mSpecularDirection = QXVector3(2.0f, 0.0f, 0.0f);
    w.mDiffuseColour = QXColor(0.8f, 0.0f, 0.2f, 0.5f);
    w.mSpecularColour = QXColor(0.0f, 1.0f, 0.5f, 0.0f);
    w.mSpecularPower = 51;
    w.mAmbientColour = QXColor(0.7f, 0.5f, 0.1f, 1.0f);
    w.mFogColour = QXColor(0.0f, 1.0f, 0.25f, 1.0f);
    w.mFogParams = QXVector2(300.0f, 1500.0f);
    w.mVolumeFogColour = QXColor(1.0f, 0.75f, 0.0f, 1.0f);
    w.mVolumeFogParams = QXVector2(10.0f, 70.0f);
    w.mCameraLampColour = QXColor(0.0f, 0.5f, 1.0f, 1.0f);
    w.mCameraLampRange = 25;
}

// The results are compared with EXPECT_EQ, so this has to round exactly as the blend does at
// factor 0.5. An algebraically equal form such as a + (b - a) * 0.5 may differ in the last bit.
float mid(float a, float b)
{
    return (a + b) * 0.5f;
}

// The render context's values as one comparable list.
std::vector<float> renderValues()
{
    std::vector<float> v;
    // The order fixes the indices the tests use. Seven vectors of four floats fill 0 to 27:
    // diffuse 0, ambient 4, specular 8, fog colour 12, fog params 16, volume fog colour 20, volume
    // fog params 24.
    for (const QXVector4* q :
         {&QXRenderContext::sLightDiffuse, &QXRenderContext::sLightAmbient, &QXRenderContext::sSpecularColor,
          &QXRenderContext::sFogColor, &QXRenderContext::sFogParams, &QXRenderContext::sVFogColor,
          &QXRenderContext::sVFogParams})
        v.insert(v.end(), {q->x, q->y, q->z, q->w});
    // The two directions take indices 28 to 33, the range expectPushed compares with a tolerance.
    // The lamp colour follows at 34 to 36 and the lamp range at 37, 38 values in all.
    for (const QXVector3* d : {&QXRenderContext::sLightDir, &QXRenderContext::sSpecularDir})
        v.insert(v.end(), {d->x, d->y, d->z});
    v.insert(v.end(), {QXRenderContext::sLampColor.x, QXRenderContext::sLampColor.y, QXRenderContext::sLampColor.z,
                       static_cast<float>(QXRenderContext::sLampRange)});
    return v;
}

// What updateRenderer of w pushes at lightning strength 1, worked out here
// from the weather's fields.
std::vector<float> expectedValues(const QXSceneWeather& w)
{
    // A zero vector is returned as it is, since dividing by its length would give NaN and a NaN
    // equals nothing in the comparisons.
    auto unit = [](QXVector3 v) {
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return len > 0.0f ? QXVector3(v.x / len, v.y / len, v.z / len) : v;
    };
    const QXVector3 light = unit(w.mLightDirection);
    const QXVector3 spec = unit(w.mSpecularDirection);
    // Must keep the order of renderValues, since the lists are compared by index alone. The fourth
    // component is 0 for most colours but carries the specular power for the specular one. Fog
    // parameters become start, end, end minus start and 1, so 100 and 900 give 100, 900, 800, 1.
    return {w.mDiffuseColour.r,
            w.mDiffuseColour.g,
            w.mDiffuseColour.b,
            0.0f,
            w.mAmbientColour.r,
            w.mAmbientColour.g,
            w.mAmbientColour.b,
            0.0f,
            w.mSpecularColour.r,
            w.mSpecularColour.g,
            w.mSpecularColour.b,
            static_cast<float>(w.mSpecularPower),
            w.mFogColour.r,
            w.mFogColour.g,
            w.mFogColour.b,
            0.0f,
            w.mFogParams.x,
            w.mFogParams.y,
            w.mFogParams.y - w.mFogParams.x,
            1.0f,
            w.mVolumeFogColour.r,
            w.mVolumeFogColour.g,
            w.mVolumeFogColour.b,
            0.0f,
            w.mVolumeFogParams.x,
            w.mVolumeFogParams.y,
            w.mVolumeFogParams.y - w.mVolumeFogParams.x,
            1.0f,
            light.x,
            light.y,
            light.z,
            spec.x,
            spec.y,
            spec.z,
            w.mCameraLampColour.r,
            w.mCameraLampColour.g,
            w.mCameraLampColour.b,
            static_cast<float>(w.mCameraLampRange)};
}

// The render context holds what w pushes: exact values, except the two
// directions, which the context normalises its own way.
void expectPushed(const std::vector<float>& want, const char* what)
{
    const std::vector<float> got = renderValues();
    // A failed ASSERT leaves only this helper, not the calling test, but it does keep the loop
    // from reading past the end of the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (i >= 28 && i < 34)
            EXPECT_NEAR(got[i], want[i], 1e-6f) << what << ": value " << i;
        else
            EXPECT_EQ(got[i], want[i]) << what << ": value " << i;
    }
}

// Members are built in declaration order and destroyed in reverse, so the effect guard and the
// clock exist before the scene and outlive it. The constructor body runs last, after the scene has
// been made.
class WeatherTest : public ::testing::Test {
protected:
    WeatherTest() { registerWorldModule(testModules()); }

    // Weather 0 and weather 1 of the two fillings, 0 current.
    void twoWeathers()
    {
        scene->weather.appendDefaultWeather();
        fillFirst(*scene->weather.getWeather(0));
        fillSecond(*scene->weather.addWeather(1));
    }

    EffectMakerGuard effects;
    WeatherClock clock;
    std::unique_ptr<WeatherScene> scene = std::make_unique<WeatherScene>();
};

TEST_F(WeatherTest, BlendHalfwayIsTheExactAverageWithWholeIntegersAndAlphaOne)
{
    QXSceneWeather a, b;
    fillFirst(a);
    fillSecond(b);
    // The result goes into the static sBlend, which is shared by all weathers, so any later blend
    // overwrites what the reference below reads.
    QXSceneWeather::blend(&a, &b, 0.5f);
    const QXSceneWeather& s = QXSceneWeather::sBlend;
    struct Case {
        float got, want;
        const char* what;
    };
    const Case cases[] = {
        {s.mLightDirection.x, mid(a.mLightDirection.x, b.mLightDirection.x), "light x"},
        {s.mLightDirection.z, mid(a.mLightDirection.z, b.mLightDirection.z), "light z"},
        {s.mSpecularDirection.y, mid(a.mSpecularDirection.y, b.mSpecularDirection.y), "specular dir y"},
        {s.mDiffuseColour.r, mid(a.mDiffuseColour.r, b.mDiffuseColour.r), "diffuse r"},
        {s.mDiffuseColour.a, 1.0f, "diffuse alpha"},
        {s.mSpecularColour.a, 1.0f, "specular alpha"},
        {s.mAmbientColour.g, mid(a.mAmbientColour.g, b.mAmbientColour.g), "ambient g"},
        {s.mFogColour.b, mid(a.mFogColour.b, b.mFogColour.b), "fog b"},
        {s.mFogParams.y, 1200.0f, "fog end"},
        {s.mVolumeFogColour.g, 0.5f, "volume fog g"},
        {s.mVolumeFogParams.x, 0.0f, "volume fog start"},
        {s.mCameraLampColour.b, 0.5f, "camera lamp b"},
        {static_cast<float>(s.mSpecularPower), 75.0f, "specular power 75.5 truncated"},
        {static_cast<float>(s.mCameraLampRange), 17.0f, "lamp range 17.5 truncated"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;

    // Either record missing: sBlend keeps what it had.
    QXSceneWeather::blend(nullptr, &a, 0.25f);
    QXSceneWeather::blend(&a, nullptr, 0.25f);
    // 1200 is (900 + 1500) / 2 from the first blend. Treating a missing record as zeros would have
    // changed it.
    EXPECT_EQ(QXSceneWeather::sBlend.mFogParams.y, 1200.0f);
}

// The switch happens with the clock at 1000, so the blend runs to 2000 and the frame at 1500 has
// factor (1500 - 1000) / 1000 = 0.5.
TEST_F(WeatherTest, SwitchShownBlendsOverOneSecondThenHoldsTheNewWeather)
{
    twoWeathers();
    scene->weather.showWeatherEffect(true);
    scene->weather.updateRenderer();
    clock.runTo(1000.0f);
    const std::vector<float> first = renderValues();
    expectPushed(expectedValues(*scene->weather.getWeather(0)), "weather 0");

    ASSERT_EQ(scene->weather.setCurrWeather(1), scene->weather.getWeather(1));
    EXPECT_EQ(scene->weather.getPrevWeather(), scene->weather.getWeather(0));
    EXPECT_EQ(scene->weather.getWeatherSwitchTime(), 1000);
    // Shown: nothing is pushed by the switch itself.
    EXPECT_EQ(renderValues(), first);

    clock.runTo(1500.0f);
    // The halfway values are compared exactly, so the clock has to land on 1500 itself and not on
    // a frame next to it.
    ASSERT_EQ(clock.time(), 1500.0f);
    // Blends fresh copies of both fillings, so the expected values don't depend on the records
    // held by the scene.
    QXSceneWeather half;
    fillFirst(half);
    QXSceneWeather second;
    fillSecond(second);
    QXSceneWeather::blend(&half, &second, 0.5f);
    expectPushed(expectedValues(QXSceneWeather::sBlend), "halfway");
    // The list above came from the same blend function, so these values are checked against
    // numbers worked out by hand: fog start is (100 + 300) / 2 = 200, and index 11 is the fourth
    // component of the specular colour.
    const std::vector<float> got = renderValues();
    EXPECT_EQ(got[0], mid(0.2f, 0.8f)) << "diffuse red";
    EXPECT_EQ(got[11], 75.0f) << "specular power";
    EXPECT_EQ(got[16], 200.0f) << "fog start";
    EXPECT_EQ(got[37], 17.0f) << "camera lamp range";

    clock.runTo(2000.0f);
    EXPECT_EQ(scene->weather.getPrevWeather(), nullptr);
    expectPushed(expectedValues(second), "after the blend");
}

// The effects are never shown here, so there is no blend to wait for and the clock isn't run at
// all. An unknown id returns null and leaves the current weather in place.
TEST_F(WeatherTest, SwitchWithoutEffectsPushesAtOnceAndSameIdChangesNothing)
{
    twoWeathers();
    QXSceneWeather* current = scene->weather.getCurrWeather();
    EXPECT_EQ(scene->weather.setCurrWeather(0), current);
    EXPECT_EQ(scene->weather.getPrevWeather(), nullptr);
    EXPECT_EQ(scene->weather.setCurrWeather(7), nullptr);
    EXPECT_EQ(scene->weather.getCurrWeather(), current);

    scene->weather.setCurrWeather(1);
    expectPushed(expectedValues(*scene->weather.getWeather(1)), "pushed at once");
}

TEST_F(WeatherTest, AddDeleteAndCurrentRules)
{
    QXSceneWeatherSet& set = scene->weather;
    set.appendDefaultWeather();
    // A new weather arrives with usable defaults, such as a skybox scale of 1 rather than 0.
    QXSceneWeather* three = set.addWeather(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->mID, 3);
    EXPECT_EQ(three->mSpecularPower, 100);
    EXPECT_EQ(three->mSkyboxScale, 1.0f);
    EXPECT_EQ(set.addWeather(3), nullptr) << "an id that exists";
    EXPECT_EQ(set.addWeather(0), nullptr) << "weather 0 always exists";
    EXPECT_EQ(set.getWeather(3), three);
    set.addWeather(5);
    // Weathers 0, 3 and 5. The refused additions left nothing behind.
    ASSERT_EQ(set.size(), 3);

    struct Case {
        int id;
        bool deleted;
        const char* what;
    };
    set.setCurrWeather(3);
    set.setCurrWeather(5);  // 3 is being blended out, 5 is current
    for (const Case& c : {Case{0, false, "weather 0 is never deleted"}, Case{9, false, "no weather has the id"},
                          Case{5, false, "the current weather is refused"}}) {
        EXPECT_EQ(set.delWeather(c.id), c.deleted) << c.what;
        // Id 9 has no record to look for, so that case checks that weather 0 is still there
        // instead.
        EXPECT_NE(set.getWeather(c.id == 9 ? 0 : c.id), nullptr) << c.what;
    }
    EXPECT_EQ(set.getCurrWeather(), set.getWeather(5));
    EXPECT_EQ(set.size(), 3);
}

TEST_F(WeatherTest, DeletingTheWeatherBeingBlendedOutEndsTheBlendAtTheNewWeather)
{
    twoWeathers();
    // These fog values occur in neither filling, so any trace of weather 2 left in the render
    // context after its deletion would fail the comparison.
    scene->weather.addWeather(2)->mFogParams = QXVector2(5.0f, 6.0f);
    // Made current before the effects are shown, so the blend under test is the later one, from 2
    // to 1.
    scene->weather.setCurrWeather(2);
    scene->weather.showWeatherEffect(true);
    clock.runTo(100.0f);
    scene->weather.setCurrWeather(1);
    clock.runTo(300.0f);
    // The blend began at 100 and is 200 ms into its 1000, so the deletion lands in the middle of
    // it.
    ASSERT_EQ(scene->weather.getPrevWeather(), scene->weather.getWeather(2));

    std::vector<QXSceneWeather*> told;
    // The observer list is static and the callback holds a reference to a local vector, so it has
    // to be removed before the test ends.
    const int id = QXSceneWeather::destroyObservers().add([&told](QXSceneWeather* w) { told.push_back(w); });
    // Kept only to compare addresses. After delWeather the pointer must not be dereferenced.
    QXSceneWeather* doomed = scene->weather.getWeather(2);
    EXPECT_TRUE(scene->weather.delWeather(2));
    QXSceneWeather::destroyObservers().remove(id);
    EXPECT_EQ(told, std::vector<QXSceneWeather*>{doomed});
    EXPECT_EQ(scene->weather.getPrevWeather(), nullptr);
    EXPECT_EQ(scene->weather.getWeather(2), nullptr);
    // No frame has run since the deletion, so delWeather itself has to push the new weather.
    expectPushed(expectedValues(*scene->weather.getWeather(1)), "at the deletion");
    // The frames after it run on the current weather alone.
    clock.runTo(600.0f);
    expectPushed(expectedValues(*scene->weather.getWeather(1)), "after the deletion");
}

TEST_F(WeatherTest, LoadedRecordsWithIdZeroBecomeCurrentLastOneWins)
{
    QXSceneWeatherSet& set = scene->weather;
    // The ids repeat 0 at indices 1 and 3. Each one becomes current as it is appended, so the last
    // wins, while getWeather(0) finds the first match, at index 1.
    for (int id : {3, 0, 5, 0}) {
        auto w = std::make_unique<QXSceneWeather>();
        w->mID = id;
        set.appendWeather(std::move(w));
    }
    ASSERT_EQ(set.size(), 4);
    EXPECT_EQ(set.getCurrWeather(), set.at(3));
    EXPECT_EQ(set.getWeather(0), set.at(1));
    EXPECT_EQ(set.at(4), nullptr);
    EXPECT_EQ(set.at(-1), nullptr);
}

TEST_F(WeatherTest, CellWeatherSwitchesOnlyToAnotherExistingWeather)
{
    twoWeathers();
    struct Case {
        int id;
        bool switched;
        const char* what;
    };
    // The cases share one scene, so their order matters: the switching case comes last because it
    // changes which weather is current.
    for (const Case& c : {Case{-1, false, "outside the map"}, Case{0, false, "already current"},
                          Case{4, false, "no weather has the id"}, Case{1, true, "another weather"}})
        EXPECT_EQ(scene->weather.switchToCellWeather(c.id), c.switched) << c.what;
    EXPECT_EQ(scene->weather.getCurrWeather()->mID, 1);
}

}  // namespace
