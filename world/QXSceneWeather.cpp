/*
 * Blends two weather records field by field into one shared static record, and tells a
 * process-wide list of observers when a record is being destroyed. Small helpers do the arithmetic
 * for floats, colours, vectors and integers, and blend applies them. As the result is shared, it
 * holds only until the next blend, so a caller has to use it before blending again.
 */
#include "world/QXSceneWeather.h"

#include <algorithm>

#include "core/ScriptNumber.h"

QXSceneWeather QXSceneWeather::sBlend;

namespace {

float mix(float from, float to, float t)
{
    return from * (1.0f - t) + to * t;
}

QXColor mixColour(const QXColor& from, const QXColor& to, float t)
{
    return QXColor(mix(from.r, to.r, t), mix(from.g, to.g, t), mix(from.b, to.b, t), 1.0f);
}

QXVector3 mixVector(const QXVector3& from, const QXVector3& to, float t)
{
    return QXVector3(mix(from.x, to.x, t), mix(from.y, to.y, t), mix(from.z, to.z, t));
}

QXVector2 mixPair(const QXVector2& from, const QXVector2& to, float t)
{
    return QXVector2(mix(from.x, to.x, t), mix(from.y, to.y, t));
}

// Blended as floats and truncated toward zero; saturates near the int limits,
// where the float sum can leave the int range.
int mixInt(int from, int to, float t)
{
    // From 100 to 51 at t = 0.5 the sum is 75.5 and the result 75.
    return ScriptNumber::toInteger<int>(mix(static_cast<float>(from), static_cast<float>(to), t));
}

}  // namespace

QXSceneWeather::~QXSceneWeather()
{
    destroyObservers().notify(this);
}

QXSceneWeather::DestroyObservers& QXSceneWeather::destroyObservers()
{
    // Never destroyed: the static blend record is destroyed at exit after
    // any function-local static would be, and still tells the list.
    static DestroyObservers* observers = new DestroyObservers;
    return *observers;
}

void QXSceneWeather::blend(const QXSceneWeather* from, const QXSceneWeather* to, float t)
{
    if (!from || !to)
        return;
    // The argument order matters: std::max(0.0f, t) yields 0 when t is not a number, so such a
    // value does not reach the mix.
    t = std::min(1.0f, std::max(0.0f, t));
    QXSceneWeather& out = sBlend;
    // Directions are mixed by component and keep no fixed length. Two opposite ones meet at zero
    // half way, which updateRenderer checks for before it normalises the specular one.
    out.mLightDirection = mixVector(from->mLightDirection, to->mLightDirection, t);
    out.mSpecularDirection = mixVector(from->mSpecularDirection, to->mSpecularDirection, t);
    out.mDiffuseColour = mixColour(from->mDiffuseColour, to->mDiffuseColour, t);
    out.mSpecularColour = mixColour(from->mSpecularColour, to->mSpecularColour, t);
    out.mAmbientColour = mixColour(from->mAmbientColour, to->mAmbientColour, t);
    out.mFogColour = mixColour(from->mFogColour, to->mFogColour, t);
    out.mVolumeFogColour = mixColour(from->mVolumeFogColour, to->mVolumeFogColour, t);
    out.mCameraLampColour = mixColour(from->mCameraLampColour, to->mCameraLampColour, t);
    out.mFogParams = mixPair(from->mFogParams, to->mFogParams, t);
    out.mVolumeFogParams = mixPair(from->mVolumeFogParams, to->mVolumeFogParams, t);
    out.mSpecularPower = mixInt(from->mSpecularPower, to->mSpecularPower, t);
    out.mCameraLampRange = mixInt(from->mCameraLampRange, to->mCameraLampRange, t);
}
