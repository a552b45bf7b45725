#pragma once

#include <string>

#include "core/QXColor.h"
#include "core/QXSubscribers.h"
#include "core/QXVector2.h"
#include "core/QXVector3.h"

// One weather of a scene: the light and fog it pushes into the render
// context and the decorative effects that follow the camera. A plain record
// owned by the scene's weather set; scripts change its fields in place.
class QXSceneWeather {
public:
    QXSceneWeather() = default;
    // Field copies only: the copy is a different record for its observers.
    QXSceneWeather(const QXSceneWeather& other) = default;
    QXSceneWeather& operator=(const QXSceneWeather& other) = default;
    // Tells the destroy observers (script values read nil afterwards).
    ~QXSceneWeather();

    // Writes from x (1 - t) + to x t into sBlend for the directions, the
    // red, green and blue of every colour (alpha 1), the fog parameters and
    // the two integers (blended as floats, truncated toward zero). Nothing
    // when either record is null; t is clamped to [0, 1].
    static void blend(const QXSceneWeather* from, const QXSceneWeather* to, float t);
    // The record that receives blended values.
    static QXSceneWeather sBlend;

    // Told the address of every record whose destruction begins.
    using DestroyObservers = QXSubscribers<QXSceneWeather*>;
    static DestroyObservers& destroyObservers();

    int mID = -1;
    QXVector3 mLightDirection{1.0f, 1.0f, -2.0f};
    QXVector3 mSpecularDirection{1.0f, 1.0f, -2.0f};
    QXColor mDiffuseColour{0.5f, 0.5f, 0.5f, 1.0f};
    QXColor mSpecularColour{1.0f, 1.0f, 1.0f, 1.0f};
    int mSpecularPower = 100;
    QXColor mAmbientColour{0.5f, 0.5f, 0.5f, 1.0f};
    QXColor mFogColour{1.0f, 1.0f, 1.0f, 1.0f};
    QXVector2 mFogParams;
    QXColor mVolumeFogColour{1.0f, 1.0f, 1.0f, 1.0f};
    QXVector2 mVolumeFogParams;
    QXColor mCameraLampColour{1.0f, 1.0f, 1.0f, 1.0f};
    int mCameraLampRange = 0;
    std::string mWeatherEffectUrl;
    // 0 on an axis: the effect follows the camera on that axis unsnapped.
    float mWeatherEffectWidth = 0.0f;
    float mWeatherEffectHeight = 0.0f;
    std::string mScreenEffectUrl;
    // 0 on an axis: the effect keeps scale 1 on that axis.
    float mScreenEffectWidth = 0.0f;
    float mScreenEffectHeight = 0.0f;
    std::string mLightningEffectUrl;
    // 0 or less turns lightning off.
    float mLightningEffectStrength = 0.0f;
    // Milliseconds between the end of one flash and the start of the next.
    float mLightningEffectInterval = 0.0f;
    std::string mHaloEffectUrl;
    float mHaloEffectDistance = 0.0f;
    // 0: the halo keeps scale 1.
    float mHaloEffectLength = 0.0f;
    std::string mFloorEffectUrl;
    float mFloorEffectRange = 0.0f;
    float mFloorEffectDensity = 0.0f;
    std::string mSkyboxUrl;
    float mSkyboxScale = 1.0f;
    float mSkyboxRotSpeed = 0.0f;
};
