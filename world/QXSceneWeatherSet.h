#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QXTweenProp.h"
#include "core/QXWeakRef.h"
#include "world/QXSceneWeather.h"
#include "world/QXSceneWeatherContext.h"

class QXCharacterEffect;
class QXEntity;

// A scene's weathers and the work they do each frame: the current and the
// previous weather with the 1000 ms blend of their light and fog into the
// render context, the lightning cycle with its "lightningStrength" pulse,
// and the weather, screen, lightning, halo and floor effects and the skybox
// that follow the camera. The set owns its records; effects come from and
// go back to the effect pool, the skybox to the entity pool.
//
// The scene holds one set, hands it a context, calls advance from its own
// advance and forwards the tween property "lightningStrength".
class QXSceneWeatherSet : public QXWeakTarget {
public:
    QXSceneWeatherSet() = default;
    QXSceneWeatherSet(const QXSceneWeatherSet&) = delete;
    QXSceneWeatherSet& operator=(const QXSceneWeatherSet&) = delete;
    // Gives the effects and the skybox back and deletes the records.
    ~QXSceneWeatherSet();

    void setContext(const QXSceneWeatherContext& context) { mContext = context; }
    const QXSceneWeatherContext& getContext() const { return mContext; }

    // Records.
    int size() const { return static_cast<int>(mWeathers.size()); }
    // Null outside the list.
    QXSceneWeather* at(int index) const;
    // The first weather with the id, null when none.
    QXSceneWeather* getWeather(int id) const;
    // A new default weather with the id appended; null when the id exists.
    QXSceneWeather* addWeather(int id);
    // Appends a record read from a file; a record with id 0 becomes current
    // (the last one appended wins).
    QXSceneWeather* appendWeather(std::unique_ptr<QXSceneWeather> weather);
    // Appends a default weather with id 0 and makes it current.
    QXSceneWeather* appendDefaultWeather();
    // Deletes the first weather with the id. False for id 0, for an id no
    // weather has and for the current weather (switch away first). Deleting
    // the weather still being blended out ends the blend: the current
    // weather is pushed at once while effects are shown.
    bool delWeather(int id);

    QXSceneWeather* getCurrWeather() const { return mCurrWeather; }
    QXSceneWeather* getPrevWeather() const { return mPrevWeather; }
    // Switches to the first weather with the id and starts the blend; the
    // current one when it already has the id; null when none has it.
    QXSceneWeather* setCurrWeather(int id);
    // The switch of a map cell's weather id: false for -1, for the current
    // id and for an id no weather has.
    bool switchToCellWeather(int id);

    // Builds (true) or removes (false) the current weather's effects; the
    // owner is in the scheduler exactly while they are shown.
    void showWeatherEffect(bool show);
    bool isShowingEffects() const { return mShowEffects; }
    // Pushes the weather's light, fog and camera lamp into the render
    // context (the current weather when null); diffuse, ambient and
    // specular colours are multiplied by the lightning strength.
    void updateRenderer(const QXSceneWeather* weather = nullptr);
    // The per-frame work; nothing without a current weather or while
    // effects are not shown.
    void advance(float ms);

    // The owner's tween property.
    static bool isTweenProp(const QXTweenProp::Prop* prop);
    float getLightningStrength() const { return mLightningStrength; }
    // Stores the value and pushes the current weather.
    void setLightningStrength(float value);

    // State the scene file, scripts and tests read.
    int getWeatherSwitchTime() const { return mWeatherSwitchTime; }
    int getNextLightningTime() const { return mNextLightningTime; }
    bool isLightningFlashing() const { return mLightningFlashing != 0; }
    QXCharacterEffect* getWeatherEffect() const { return mWeatherEffect.get(); }
    QXCharacterEffect* getScreenEffect() const { return mScreenEffect.get(); }
    QXCharacterEffect* getLightningEffect() const { return mLightningEffect.get(); }
    QXCharacterEffect* getHaloEffect() const { return mHaloEffect.get(); }
    int getFloorEffectSize() const { return static_cast<int>(mFloorEffects.size()); }
    QXCharacterEffect* getFloorEffectAt(int index) const;
    QXEntity* getSkybox() const { return mSkybox.get(); }

    static constexpr float BLEND_MS = 1000.0f;
    static constexpr float FLASH_MS = 200.0f;
    static constexpr int MAX_FLOOR_EFFECTS = 5;
    // Floor instances beyond the five effects are repeat offsets, one
    // QXVector3 each and each moved every time its effect plays out. A
    // density read from a file or set by a script is taken up to this many
    // instances; the rest are not made.
    static constexpr int MAX_FLOOR_DENSITY = 4096;

private:
    // The light of the current weather at lightning strength 1, or of the
    // blend toward it at this moment when one is in progress.
    void pushSteadyLight(bool blending);
    struct FloorEffect {
        QXWeakRef<QXCharacterEffect> effect;
        bool playedOut = false;
    };

    void removeEffects();
    QXCharacterEffect* makeEffect(const std::string& url, QXDisplayContainer* layer, int index);
    void onFloorPlayedOut(void* event);
    float now() const;
    float groundHeight(float x, float y) const;
    QXVector3 cameraCentre() const;
    void startPulse();
    void stepLightning(float time);
    void placeHalo(const QXVector3& centre);
    void placeWeatherEffect(const QXVector3& centre);
    void placeFloorEffects(const QXVector3& centre);
    void placeScreenEffect();

    QXSceneWeatherContext mContext;
    std::vector<std::unique_ptr<QXSceneWeather>> mWeathers;
    QXSceneWeather* mCurrWeather = nullptr;
    QXSceneWeather* mPrevWeather = nullptr;
    int mWeatherSwitchTime = 0;
    QXWeakRef<QXCharacterEffect> mWeatherEffect;
    QXWeakRef<QXCharacterEffect> mScreenEffect;
    QXWeakRef<QXCharacterEffect> mLightningEffect;
    QXWeakRef<QXCharacterEffect> mHaloEffect;
    std::vector<FloorEffect> mFloorEffects;
    QXWeakRef<QXEntity> mSkybox;
    // Where the weather effect was last put; unset until the first frame
    // after the effects were built.
    bool mWeatherPlaced = false;
    double mWeatherPlacedX = 0.0;
    double mWeatherPlacedY = 0.0;
    bool mShowEffects = false;
    int mNextLightningTime = 0;
    int mLightningFlashing = 0;
    float mLightningStrength = 1.0f;
};
