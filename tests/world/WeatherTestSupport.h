#pragma once

#include <string>
#include <vector>

#include "character/QXCharacterEffect.h"
#include "character/QXEffectPool.h"
#include "core/QXDisposePool.h"
#include "core/QXScheduler.h"
#include "core/QXTween.h"
#include "model/QXObj3D.h"
#include "world/QXSceneWeatherSet.h"

namespace weather_test {

// A stand-in for the effect library's effect system: counts its replays.
class TestEffect : public QXCharacterEffect {
public:
    void replay() override { ++replays; }
    int replays = 0;
};

inline QXCharacterEffect* makeTestEffect(const std::string& url, bool, bool)
{
    auto* effect = new TestEffect();
    effect->resUrl = url;
    return effect;
}

struct EffectMakerGuard {
    EffectMakerGuard() { QXEffectPool::sMaker = &makeTestEffect; }
    ~EffectMakerGuard() { QXEffectPool::sMaker = nullptr; }
};

// What a scene does with its weather set: hands it a context, forwards its
// advance and the tween property "lightningStrength".
class WeatherScene : public QXObj3D {
public:
    WeatherScene()
    {
        QXSceneWeatherContext context;
        context.owner = this;
        context.cameraCentre = [this] { return centre; };
        context.groundHeight = [this](float x, float y) { return ground ? ground(x, y) : 0.0f; };
        weather.setContext(context);
    }
    void advance(float ms) override { weather.advance(ms); }
    bool hasTweenProp(const QXTweenProp::Prop* prop) override
    {
        return QXSceneWeatherSet::isTweenProp(prop) || QXObj3D::hasTweenProp(prop);
    }
    float getTweenProp(const QXTweenProp::Prop* prop) override
    {
        return QXSceneWeatherSet::isTweenProp(prop) ? weather.getLightningStrength() : QXObj3D::getTweenProp(prop);
    }
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override
    {
        if (QXSceneWeatherSet::isTweenProp(prop))
            weather.setLightningStrength(value);
        else
            QXObj3D::setTweenProp(prop, value);
    }

    QXSceneWeatherSet weather;
    QXVector3 centre;
    std::function<float(float, float)> ground;
};

// The frame clock the weather reads, with the dispose pool emptied at the
// end of every frame as the stage does.
struct WeatherClock {
    ~WeatherClock()
    {
        QXDisposePool::instance()->deleteCurrent();
        QXTween::drainPool();
    }
    void frame(float ms)
    {
        scheduler.advance(ms);
        QXDisposePool::instance()->deleteCurrent();
    }
    // Frames of ms until the running time reaches until.
    void runTo(float until, float ms = 10.0f)
    {
        while (scheduler.getRunningTime() + ms <= until)
            frame(ms);
    }
    float time() const { return scheduler.getRunningTime(); }

    QXScheduler scheduler;
};

}  // namespace weather_test
