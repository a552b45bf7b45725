// The weather's per-frame work with stand-in effects: the lightning cycle and
// its brightness pulse, the weather effect's tiles, the halo, the floor
// effects, the skybox, zero sizes, and what showing the effects off stops.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "character/QXEntity.h"
#include "core/QXEvent.h"
#include "core/QXObjEvent.h"
#include "display/QXLayer.h"
#include "display/QXStage.h"
#include "render/QXRenderContext.h"
#include "tests/support/TestModules.h"
#include "tests/world/WeatherTestSupport.h"
#include "world/WorldModule.h"

using namespace weather_test;

namespace {

// The constructor body runs after the scene is built, registers the module and then adds the
// default weather that the tests fill in. The guard and the clock are declared first, so they
// outlive the scene.
class WeatherEffectsTest : public ::testing::Test {
protected:
    WeatherEffectsTest()
    {
        registerWorldModule(testModules());
        weather = scene->weather.appendDefaultWeather();
    }

    // The cast isn't checked at run time, so it's valid only for effects that really are
    // TestEffect objects. Null stays null, so callers can still test the result.
    TestEffect* effect(QXCharacterEffect* e) { return static_cast<TestEffect*>(e); }

    EffectMakerGuard effects;
    WeatherClock clock;
    std::unique_ptr<WeatherScene> scene = std::make_unique<WeatherScene>();
    // Belongs to the scene's weather set, so it must not be deleted here or used once the scene is
    // gone.
    QXSceneWeather* weather = nullptr;
};

// Flash starts and ends over ten seconds of 10 ms frames, by running time.
struct FlashLog {
    // Holds one entry per change of state, with the running time of the frame that showed it,
    // while diffuseRed gets one value for every frame.
    std::vector<std::pair<bool, float>> events;
    std::vector<float> diffuseRed;
};

// Steps whole 10 ms frames and stops before one would pass until. A flash already running at the
// call isn't logged as a start, because the first state is read before the loop.
FlashLog runLightning(WeatherClock& clock, QXSceneWeatherSet& set, float until)
{
    FlashLog log;
    bool flashing = set.isLightningFlashing();
    while (clock.time() + 10.0f <= until) {
        clock.frame(10.0f);
        if (set.isLightningFlashing() != flashing) {
            flashing = set.isLightningFlashing();
            log.events.push_back({flashing, clock.time()});
        }
        log.diffuseRed.push_back(QXRenderContext::sLightDiffuse.x);
    }
    return log;
}

TEST_F(WeatherEffectsTest, LightningEveryThreeSecondsFlashesForTwoHundredMilliseconds)
{
    weather->mLightningEffectUrl = "fx/bolt.effect";
    weather->mLightningEffectInterval = 3000.0f;
    weather->mLightningEffectStrength = 1.0f;
    scene->centre = QXVector3(100.0f, -50.0f, 0.0f);
    // The ground slopes along x, so its height at the bolt differs from the height at the camera,
    // and the check on z below can tell which point was sampled.
    scene->ground = [](float x, float y) { return x * 0.01f + 7.0f; };
    scene->weather.showWeatherEffect(true);
    scene->weather.updateRenderer();
    const float restingRed = QXRenderContext::sLightDiffuse.x;
    TestEffect* bolt = effect(scene->weather.getLightningEffect());
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->getParent(), QXLayer::effectLayer());
    // Showing the effects may already have replayed the bolt, so strikes are counted from here and
    // not from zero.
    const int replaysAtShow = bolt->replays;

    const FlashLog log = runLightning(clock, scene->weather, 10000.0f);
    // Starts on the first frame past the pause; ends on the first frame past
    // the 200 ms flash; the next pause of 3000 ms counts from that end.
    const std::vector<std::pair<bool, float>> want = {{true, 3010.0f},  {false, 3220.0f}, {true, 6230.0f},
                                                      {false, 6440.0f}, {true, 9450.0f},  {false, 9660.0f}};
    // Both limits have to be exceeded, not just reached. A start at 3010 reaches 200 ms at 3210
    // and ends at 3220; the 3000 ms pause is reached at 6220, so the next flash starts at 6230.
    EXPECT_EQ(log.events, want);
    for (const auto& e : log.events)
        std::printf("lightning %s at %.0f ms\n", e.first ? "flash starts" : "flash ends", e.second);

    EXPECT_EQ(bolt->replays - replaysAtShow, 3) << "one strike per flash start";
    // The camera stands at (100, -50), hence the plus 50. The position read is that of the third
    // and last strike.
    const float dx = bolt->getPositionX() - 100.0f;
    const float dy = bolt->getPositionY() + 50.0f;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Accepts a distance from 2000 to 4000 with one unit of slack on either side for float
    // rounding.
    EXPECT_GE(distance, 1999.0f);
    EXPECT_LT(distance, 4001.0f);
    EXPECT_FLOAT_EQ(bolt->getPositionZ(), bolt->getPositionX() * 0.01f + 7.0f) << "on the ground";
    // Strength 1 at strength 1: the pulse has nothing to swing.
    for (float red : log.diffuseRed)
        ASSERT_EQ(red, restingRed);
    EXPECT_EQ(scene->weather.getLightningStrength(), 1.0f);
}

// Strength multiplies the resting light: 3 raises it to at most three times its value, while 0 and
// below give no flashes at all.
TEST_F(WeatherEffectsTest, PulseStrengthDrivesTheBrightnessAndZeroTurnsLightningOff)
{
    struct Case {
        float strength;
        int flashes;
        bool brightens;
    };
    for (const Case& c : {Case{3.0f, 2, true}, Case{0.0f, 0, false}, Case{-1.0f, 0, false}}) {
        SCOPED_TRACE(c.strength);
        // A new scene for each strength keeps lightning timers and pulses from one case out of the
        // next.
        auto fresh = std::make_unique<WeatherScene>();
        QXSceneWeather* w = fresh->weather.appendDefaultWeather();
        w->mLightningEffectInterval = 3000.0f;
        w->mLightningEffectStrength = c.strength;
        fresh->weather.showWeatherEffect(true);
        fresh->weather.updateRenderer();
        const float resting = QXRenderContext::sLightDiffuse.x;
        // The clock isn't reset between cases, so times are taken relative to this. In 7000 ms
        // there's room for the flashes at about 3010 and 6230, but not for the third at 9450.
        const float start = clock.time();
        const FlashLog log = runLightning(clock, fresh->weather, start + 7000.0f);
        int starts = 0;
        for (const auto& e : log.events)
            starts += e.first ? 1 : 0;
        EXPECT_EQ(starts, c.flashes);
        float brightest = resting;
        for (float red : log.diffuseRed)
            brightest = std::max(brightest, red);
        if (c.brightens) {
            // The light is sampled once per 10 ms frame and may miss the exact peak, so anything
            // above 2.5 times the resting value passes. The upper bound allows a little float
            // rounding.
            EXPECT_GT(brightest, resting * 2.5f);
            EXPECT_LE(brightest, resting * 3.0f + 1e-6f);
        } else {
            EXPECT_EQ(brightest, resting);
        }
        // The second flash ends about 560 ms before the run does, so the pulse has had time to
        // settle.
        EXPECT_EQ(QXRenderContext::sLightDiffuse.x, resting) << "back at rest after the pulses";
        EXPECT_EQ(fresh->weather.getLightningStrength(), 1.0f);
    }
}

// Showing the effects again (a scene file read again shows them the same
// way) or hiding them during a pulse ends the pulse: the renderer is back at
// the weather's own light at once, not left bright until something else
// pushes it.
TEST_F(WeatherEffectsTest, APulseCutShortLeavesTheRendererAtTheSteadyLight)
{
    // Both calls have to end the pulse: showing the effects while they're already shown, and
    // hiding them.
    for (bool showAgain : {true, false}) {
        SCOPED_TRACE(showAgain ? "shown again" : "hidden");
        auto fresh = std::make_unique<WeatherScene>();
        QXSceneWeather* w = fresh->weather.appendDefaultWeather();
        w->mDiffuseColour = QXColor(0.2f, 0.3f, 0.1f, 1.0f);
        // With a pause of 100 ms the flash starts just after start + 100 and lasts 200 ms, so
        // start + 140 falls inside it.
        w->mLightningEffectInterval = 100.0f;
        w->mLightningEffectStrength = 3.0f;
        fresh->weather.showWeatherEffect(true);
        fresh->weather.updateRenderer();
        const float resting = QXRenderContext::sLightDiffuse.x;
        const float start = clock.time();
        // Into the first pulse: well above the resting light.
        clock.runTo(start + 140.0f);
        ASSERT_TRUE(fresh->weather.isLightningFlashing());
        ASSERT_GT(QXRenderContext::sLightDiffuse.x, resting * 1.5f);

        fresh->weather.showWeatherEffect(showAgain);
        // No frame runs between the call and these checks, so showWeatherEffect itself has to
        // reset the strength and push the light.
        EXPECT_EQ(fresh->weather.getLightningStrength(), 1.0f);
        EXPECT_EQ(QXRenderContext::sLightDiffuse.x, resting);
        EXPECT_EQ(QXRenderContext::sLightAmbient.x, w->mAmbientColour.r);
        // The pulse's tween is gone: later frames before the next flash
        // leave the light alone.
        clock.runTo(clock.time() + 60.0f);
        // The 60 ms just run are shorter than the 100 ms pause, so a changed light here could only
        // come from the old pulse and not from a new flash.
        EXPECT_EQ(QXRenderContext::sLightDiffuse.x, resting);
    }
}

// The floor instances past the five effects are repeat offsets: a density
// far beyond what can be drawn (a few bytes of a downloaded scene file) is
// taken up to the limit instead of exhausting memory.
TEST_F(WeatherEffectsTest, FloorDensityIsTakenUpToItsLimit)
{
    weather->mFloorEffectUrl = "fx/leaf.effect";
    struct Case {
        float density;
        size_t instances;
    };
    const auto limit = static_cast<size_t>(QXSceneWeatherSet::MAX_FLOOR_DENSITY);
    // 1.0e30 doesn't fit any integer type, and converting such a float is undefined in C++, so the
    // limit has to be applied before the conversion.
    for (const Case& c : {Case{12.0f, 12}, Case{static_cast<float>(limit), limit}, Case{1.0e6f, limit},
                          Case{4.0e8f, limit}, Case{1.0e30f, limit}}) {
        SCOPED_TRACE(c.density);
        weather->mFloorEffectDensity = c.density;
        scene->weather.showWeatherEffect(true);
        ASSERT_EQ(scene->weather.getFloorEffectSize(), 5);
        size_t instances = 0;
        // Each effect draws itself once plus once per repeat offset. Density 12 is therefore 5
        // effects and 7 offsets.
        for (int i = 0; i < 5; ++i)
            instances += 1 + scene->weather.getFloorEffectAt(i)->repeatOffsets.size();
        EXPECT_EQ(instances, c.instances);
        // Hides the effects and runs a frame, so the next density starts from a fresh set.
        scene->weather.showWeatherEffect(false);
        clock.frame(10.0f);
    }
}

TEST_F(WeatherEffectsTest, WeatherEffectTilesAroundTheNearestCellAndRisesWithTheTerrain)
{
    weather->mWeatherEffectUrl = "fx/rain.effect";
    weather->mWeatherEffectWidth = 1000.0f;
    weather->mWeatherEffectHeight = 1000.0f;
    scene->weather.showWeatherEffect(true);
    TestEffect* rain = effect(scene->weather.getWeatherEffect());
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->replays, 1);
    // A grid of three by three tiles without the centre one, which the effect draws itself. The
    // offsets run from the corner at (-1000, -1000) to the one at (1000, 1000).
    ASSERT_EQ(rain->repeatOffsets.size(), 8u);
    EXPECT_EQ(rain->repeatOffsets.front().x, -1000.0f);
    EXPECT_EQ(rain->repeatOffsets.front().y, -1000.0f);
    EXPECT_EQ(rain->repeatOffsets.back().x, 1000.0f);
    EXPECT_EQ(rain->repeatOffsets.back().y, 1000.0f);

    struct Case {
        QXVector3 centre;
        float x, y;
    };
    // The expected positions fit dividing by the cell size, adding 0.5 and dropping the fraction
    // toward zero. 1500 gives 2.0 and so 2000, while -1600 gives -1.1 and so -1000. Rounding down
    // instead would give -2000 there.
    for (const Case& c : {Case{QXVector3(1500.0f, -1500.0f, 0.0f), 2000.0f, -1000.0f},
                          Case{QXVector3(-1600.0f, 400.0f, 0.0f), -1000.0f, 0.0f},
                          Case{QXVector3(2499.0f, 2501.0f, 0.0f), 2000.0f, 3000.0f}}) {
        scene->centre = c.centre;
        clock.frame(10.0f);
        EXPECT_EQ(rain->getPositionX(), c.x);
        EXPECT_EQ(rain->getPositionY(), c.y);
    }
    // Same cell, effect at z 0: a terrain that arrives lifts it.
    EXPECT_EQ(rain->getPositionZ(), 0.0f);
    scene->ground = [](float, float) { return 12.0f; };
    // 2400 and 2600 still give 2000 and 3000, the position the effect already has. The height must
    // therefore be refreshed even when the cell doesn't change.
    scene->centre = QXVector3(2400.0f, 2600.0f, 0.0f);
    clock.frame(10.0f);
    EXPECT_EQ(rain->getPositionZ(), 12.0f);
    EXPECT_EQ(rain->getPositionX(), 2000.0f);
}

// A size of zero would otherwise be a divisor in the snapping and in the halo's scale. Each axis
// is treated on its own: the zero width follows the camera freely, while the height of 500 still
// snaps 760 to 1000.
TEST_F(WeatherEffectsTest, ZeroSizesMeanNoSnappingAndScaleOne)
{
    weather->mWeatherEffectUrl = "fx/rain.effect";
    weather->mWeatherEffectWidth = 0.0f;
    weather->mWeatherEffectHeight = 500.0f;
    weather->mHaloEffectUrl = "fx/halo.effect";
    weather->mHaloEffectDistance = 0.0f;
    weather->mHaloEffectLength = 0.0f;
    scene->centre = QXVector3(1234.5f, 760.0f, 3.0f);
    scene->weather.showWeatherEffect(true);
    clock.frame(10.0f);

    TestEffect* rain = effect(scene->weather.getWeatherEffect());
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->getPositionX(), 1234.5f) << "unsnapped along a zero width";
    EXPECT_EQ(rain->getPositionY(), 1000.0f) << "snapped along the height";
    // Only the distinct tiles: one row above and one below.
    ASSERT_EQ(rain->repeatOffsets.size(), 2u);
    EXPECT_EQ(rain->repeatOffsets[0].y, -500.0f);
    EXPECT_EQ(rain->repeatOffsets[1].y, 500.0f);
    scene->centre.x = 1300.0f;
    clock.frame(10.0f);
    EXPECT_EQ(rain->getPositionX(), 1300.0f) << "follows the camera";

    TestEffect* halo = effect(scene->weather.getHaloEffect());
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->getRotationX(), 0.0f) << "no direction at distance 0";
    // The scale is distance over length, as the halo test with 100 and 50 shows, so a length of
    // zero falls back to 1.
    EXPECT_EQ(halo->getScaleY(), 1.0f);
    EXPECT_EQ(halo->getPositionX(), 1300.0f);
}

// The scale on each axis is the stage size over the size the effect was made for: 800 / 400 = 2
// and 600 / 1200 = 0.5. A made size of zero leaves that axis at 1 without affecting the other.
TEST_F(WeatherEffectsTest, ScreenEffectCentresOnTheStageScaledByTheSizeItWasMadeFor)
{
    QXStage stage;
    stage.setWidth(800.0f);
    stage.setHeight(600.0f);
    weather->mScreenEffectUrl = "fx/drops.effect";
    struct Case {
        float madeWidth, madeHeight, scaleX, scaleY;
        const char* what;
    };
    for (const Case& c : {Case{400.0f, 1200.0f, 2.0f, 0.5f, "both sizes"}, Case{0.0f, 300.0f, 1.0f, 2.0f, "no width"},
                          Case{800.0f, 0.0f, 1.0f, 1.0f, "no height"}}) {
        weather->mScreenEffectWidth = c.madeWidth;
        weather->mScreenEffectHeight = c.madeHeight;
        // Showing again is what picks up the sizes just set, without hiding the effects in
        // between.
        scene->weather.showWeatherEffect(true);
        clock.frame(10.0f);
        QXCharacterEffect* drops = scene->weather.getScreenEffect();
        ASSERT_NE(drops, nullptr);
        EXPECT_EQ(drops->getPositionX(), 400.0f) << c.what;
        EXPECT_EQ(drops->getPositionY(), 300.0f) << c.what;
        EXPECT_EQ(drops->getScaleX(), c.scaleX) << c.what;
        EXPECT_EQ(drops->getScaleY(), c.scaleY) << c.what;
    }
    // The stage is a local and is destroyed before the fixture's scene, so the effects are taken
    // down while it still exists.
    scene->weather.showWeatherEffect(false);
}

TEST_F(WeatherEffectsTest, HaloStandsTowardTheLightStretchedByItsLength)
{
    weather->mHaloEffectUrl = "fx/halo.effect";
    weather->mHaloEffectDistance = 100.0f;
    weather->mHaloEffectLength = 50.0f;
    // Length 5, so the unit direction is (0, -0.6, -0.8). The halo stands against it, on the side
    // the light comes from.
    weather->mLightDirection = QXVector3(0.0f, -3.0f, -4.0f);
    scene->weather.updateRenderer();
    scene->centre = QXVector3(10.0f, 20.0f, 30.0f);
    scene->weather.showWeatherEffect(true);
    clock.frame(10.0f);
    TestEffect* halo = effect(scene->weather.getHaloEffect());
    ASSERT_NE(halo, nullptr);
    // p = -100 x (0, -0.6, -0.8) = (0, 60, 80).
    EXPECT_NEAR(halo->getPositionX(), 10.0f, 1e-4f);
    // The offset is added to the camera position: 20 + 60 = 80 here and 30 + 80 = 110 below.
    EXPECT_NEAR(halo->getPositionY(), 80.0f, 1e-4f);
    EXPECT_NEAR(halo->getPositionZ(), 110.0f, 1e-4f);
    // The tilt comes from the unit direction's z: asin(-0.8) is about -53.13 degrees, and the sign
    // is flipped to 53.13.
    EXPECT_NEAR(halo->getRotationX(), std::asin(-0.8) * -180.0 / 3.14159265358979, 1e-3);
    EXPECT_EQ(halo->getRotationZ(), 0.0f) << "calcDirection (0, -60)";
    EXPECT_NEAR(halo->getScaleY(), 2.0f, 1e-5f);
}

TEST_F(WeatherEffectsTest, FloorEffectsAreFiveWithRepeatsAndMoveOnceTheyPlayOut)
{
    weather->mFloorEffectUrl = "fx/leaf.effect";
    // The fraction is dropped, leaving 12 instances. Five are the effects themselves and the other
    // seven are dealt out in turn, which gives 2, 2, 1, 1 and 1 repeats.
    weather->mFloorEffectDensity = 12.7f;
    weather->mFloorEffectRange = 200.0f;
    scene->centre = QXVector3(1000.0f, 1000.0f, 0.0f);
    // The height follows x, so a z taken from the wrong point shows up as a mismatch.
    scene->ground = [](float x, float) { return x - 1000.0f; };
    scene->weather.showWeatherEffect(true);
    ASSERT_EQ(scene->weather.getFloorEffectSize(), 5);
    const size_t repeats[] = {2, 2, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        TestEffect* leaf = effect(scene->weather.getFloorEffectAt(i));
        // The delays rise by 0.1 from one effect to the next, so the five don't start together.
        EXPECT_FLOAT_EQ(leaf->delay, 0.1f * static_cast<float>(i));
        EXPECT_EQ(leaf->repeatOffsets.size(), repeats[i]);
        EXPECT_EQ(leaf->replays, 1);
    }
    clock.frame(10.0f);
    TestEffect* first = effect(scene->weather.getFloorEffectAt(0));
    TestEffect* second = effect(scene->weather.getFloorEffectAt(1));
    EXPECT_EQ(first->replays, 1) << "still playing: left alone";

    // Stands in for the effect reaching its end. The move happens in the next frame's update, so
    // the clock has to run before the checks.
    QXEvent done(first, QXObjEvent::OBJ_PLAYOUT);
    first->dispatch(&done);
    clock.frame(10.0f);
    EXPECT_EQ(first->replays, 2);
    EXPECT_EQ(second->replays, 1);
    // A range of 200 is the full width, 100 to each side of the camera at 1000. The upper end is
    // excluded.
    for (float v : {first->getPositionX(), first->getPositionY()}) {
        EXPECT_GE(v, 900.0f);
        EXPECT_LT(v, 1100.0f);
    }
    EXPECT_FLOAT_EQ(first->getPositionZ(), first->getPositionX() - 1000.0f);
    // Offsets are relative to the effect, so its position is added before checking. Each repeat
    // has to stay in the same range and lie on the ground under its own x, not at the effect's
    // height.
    for (const QXVector3& o : first->repeatOffsets) {
        const float x = first->getPositionX() + o.x;
        EXPECT_GE(x, 900.0f);
        EXPECT_LT(x, 1100.0f);
        EXPECT_NEAR(first->getPositionZ() + o.z, x - 1000.0f, 1e-3f);
    }
    clock.frame(10.0f);
    EXPECT_EQ(first->replays, 2) << "placed once per play-out";
}

TEST_F(WeatherEffectsTest, SkyboxIsTheOwnersFirstChildFollowingAndTurning)
{
    weather->mSkyboxUrl = "m/sky.mesh";
    weather->mSkyboxScale = 4.0f;
    weather->mSkyboxRotSpeed = 90.0f;
    QXObj3D other;
    // Added before the skybox exists, so finding the skybox at index 0 proves that it was inserted
    // in front and not appended.
    scene->addChild(&other);
    scene->centre = QXVector3(5.0f, 6.0f, 7.0f);
    scene->weather.showWeatherEffect(true);
    QXEntity* sky = scene->weather.getSkybox();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(scene->getChildAt(0), sky);
    EXPECT_EQ(sky->getScaleZ(), 4.0f);
    clock.frame(500.0f);
    EXPECT_EQ(sky->getPositionX(), 5.0f);
    EXPECT_EQ(sky->getPositionZ(), 7.0f);
    // The speed is in degrees per second: 90 over a frame of 500 ms gives 45.
    EXPECT_FLOAT_EQ(sky->getRotationZ(), 45.0f);
    EXPECT_EQ(scene->getChildAt(1), &other);
    // This child is a local and dies before the scene does, so it has to leave the child list
    // first or the scene would keep a dangling pointer.
    scene->removeChild(&other, false);
}

TEST_F(WeatherEffectsTest, ShowingEffectsOffRemovesThemAndStopsEveryFrameWork)
{
    weather->mWeatherEffectUrl = "fx/rain.effect";
    weather->mScreenEffectUrl = "fx/screen.effect";
    weather->mLightningEffectUrl = "fx/bolt.effect";
    weather->mLightningEffectStrength = 2.0f;
    weather->mLightningEffectInterval = 100.0f;
    weather->mSkyboxUrl = "m/sky.mesh";
    QXSceneWeather* other = scene->weather.addWeather(1);
    other->mFogParams = QXVector2(1.0f, 2.0f);
    scene->weather.showWeatherEffect(true);
    EXPECT_EQ(scene->weather.getScreenEffect()->getParent(), QXLayer::uiLayer());
    // The screen effect takes the first place in the UI layer, ahead of whatever else is a child
    // there.
    EXPECT_EQ(QXLayer::uiLayer()->getChildAt(0), scene->weather.getScreenEffect());
    // A weak reference turns false once its object is deleted, so this can show the deletion
    // without touching freed memory.
    QXWeakRef<QXCharacterEffect> rain = scene->weather.getWeatherEffect();
    clock.runTo(150.0f);
    ASSERT_TRUE(scene->weather.isLightningFlashing());
    // The switch comes during a flash, so a blend, a pulse and the effects are all under way when
    // they're hidden.
    scene->weather.setCurrWeather(1);
    clock.frame(10.0f);

    scene->weather.showWeatherEffect(false);
    clock.frame(10.0f);
    EXPECT_FALSE(rain) << "given back to the pool and deleted";
    EXPECT_EQ(scene->weather.getWeatherEffect(), nullptr);
    EXPECT_EQ(scene->weather.getScreenEffect(), nullptr);
    EXPECT_EQ(scene->weather.getLightningEffect(), nullptr);
    EXPECT_EQ(scene->weather.getSkybox(), nullptr);
    EXPECT_EQ(scene->numChildren(), 0);
    // No blend, no lightning: the render context stays where it was.
    const QXVector4 fog = QXRenderContext::sFogParams;
    const int next = scene->weather.getNextLightningTime();
    // Twice the 1000 ms blend, so a blend still running would have moved the fog by now.
    clock.runTo(clock.time() + 2000.0f);
    EXPECT_EQ(QXRenderContext::sFogParams.y, fog.y);
    EXPECT_EQ(scene->weather.getNextLightningTime(), next);
    EXPECT_FALSE(scene->weather.isLightningFlashing());
    EXPECT_EQ(scene->weather.getLightningStrength(), 1.0f);
}

TEST_F(WeatherEffectsTest, AWeatherWithoutUrlsShowsNothingButStillLights)
{
    weather->mDiffuseColour = QXColor(0.25f, 0.5f, 0.75f, 1.0f);
    // The effect layer is shared and may already have children, so the count is compared with this
    // one and not with zero.
    const int effectChildren = QXLayer::effectLayer()->numChildren();
    scene->weather.showWeatherEffect(true);
    scene->weather.updateRenderer();
    EXPECT_EQ(QXLayer::effectLayer()->numChildren(), effectChildren);
    EXPECT_EQ(scene->weather.getWeatherEffect(), nullptr);
    EXPECT_EQ(scene->weather.getSkybox(), nullptr);
    // Blue sits in the z component. The light is pushed even though there's no effect to show.
    EXPECT_EQ(QXRenderContext::sLightDiffuse.z, 0.75f);
}

}  // namespace
