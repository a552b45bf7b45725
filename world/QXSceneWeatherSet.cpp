/*
 * Keeps a scene's weather records, switches between them and turns the current one into light, fog
 * and effects frame by frame. setCurrWeather notes the two records and the switch time; advance
 * then blends them for 1000 ms, steps the lightning and places the effects that showWeatherEffect
 * built. Light and fog reach the render context through updateRenderer, which multiplies
 * mLightningStrength into the light, so blend and pulse combine. mCurrWeather and mPrevWeather
 * point into mWeathers without owning, so a record has to leave both before it is erased. Effects
 * are held by weak reference and tested for null at use.
 */
#include "world/QXSceneWeatherSet.h"

#include <algorithm>
#include <cmath>

#include "character/QXCharacterEffect.h"
#include "character/QXEffectPool.h"
#include "character/QXEntity.h"
#include "character/QXEntityPool.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXObjEvent.h"
#include "core/QXRandom.h"
#include "core/QXScheduler.h"
#include "core/QXTween.h"
#include "core/QXUtils.h"
#include "core/ScriptNumber.h"
#include "display/QXLayer.h"
#include "display/QXStage.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"

namespace {

constexpr const char* kLightningStrength = "lightningStrength";
constexpr double kPi = 3.14159265358979323846;

// Scheduler times are kept as whole milliseconds; a script may set an
// interval far beyond the int range.
int wholeMs(double value)
{
    return ScriptNumber::toInteger<int>(value);
}

void setVec4(QXVector4& out, float x, float y, float z, float w)
{
    out.x = x;
    out.y = y;
    out.z = z;
    out.w = w;
}

}  // namespace

// The pulse tween runs on the owner, which can outlive this set, so it is disposed here by its
// tag. The two plain pointers are cleared before the records go, because each record's destructor
// notifies observers, and one that asks this set for its current weather then gets null and not a
// half-destroyed record.
QXSceneWeatherSet::~QXSceneWeatherSet()
{
    removeEffects();
    if (QXDisplayContainer* owner = mContext.owner.get())
        QXTween::disposeTween(owner, this);
    mCurrWeather = nullptr;
    mPrevWeather = nullptr;
    mWeathers.clear();
}

QXSceneWeather* QXSceneWeatherSet::at(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return mWeathers[static_cast<size_t>(index)].get();
}

QXSceneWeather* QXSceneWeatherSet::getWeather(int id) const
{
    for (const auto& weather : mWeathers)
        if (weather->mID == id)
            return weather.get();
    return nullptr;
}

QXSceneWeather* QXSceneWeatherSet::addWeather(int id)
{
    if (getWeather(id))
        return nullptr;
    // The list holds owning pointers, so when it grows the records themselves stay where they are
    // and pointers handed out earlier remain valid. Unlike appendWeather, this does not make a
    // record with id 0 current.
    mWeathers.push_back(std::make_unique<QXSceneWeather>());
    mWeathers.back()->mID = id;
    return mWeathers.back().get();
}

QXSceneWeather* QXSceneWeatherSet::appendWeather(std::unique_ptr<QXSceneWeather> weather)
{
    if (!weather)
        return nullptr;
    // Ids are not checked for duplicates here. With two records of id 0 the second is current,
    // while getWeather(0) still finds the first.
    mWeathers.push_back(std::move(weather));
    QXSceneWeather* added = mWeathers.back().get();
    if (added->mID == 0)
        mCurrWeather = added;
    return added;
}

QXSceneWeather* QXSceneWeatherSet::appendDefaultWeather()
{
    auto weather = std::make_unique<QXSceneWeather>();
    weather->mID = 0;
    return appendWeather(std::move(weather));
}

bool QXSceneWeatherSet::delWeather(int id)
{
    // Weather 0 is the default one and stays for the life of the set.
    if (id == 0)
        return false;
    auto found = std::find_if(mWeathers.begin(), mWeathers.end(),
                              [id](const std::unique_ptr<QXSceneWeather>& weather) { return weather->mID == id; });
    if (found == mWeathers.end() || found->get() == mCurrWeather)
        return false;
    if (found->get() == mPrevWeather) {
        // The pointer is dropped before the erase below frees its record. The push is needed
        // because advance touches the light only while mPrevWeather is set: without it the
        // renderer would stay at the half-blended values. With effects hidden, setCurrWeather has
        // already pushed the current weather in full.
        mPrevWeather = nullptr;
        if (mShowEffects)
            updateRenderer(mCurrWeather);
    }
    mWeathers.erase(found);
    return true;
}

QXSceneWeather* QXSceneWeatherSet::setCurrWeather(int id)
{
    // Asking for the current id again leaves the switch time alone, so a blend in progress is not
    // restarted.
    if (mCurrWeather && mCurrWeather->mID == id)
        return mCurrWeather;
    QXSceneWeather* found = getWeather(id);
    if (!found)
        return nullptr;
    // Without a former weather mPrevWeather becomes null and advance has nothing to blend. The
    // effects are not rebuilt here; showWeatherEffect(true) builds those of the new weather.
    mPrevWeather = mCurrWeather;
    mCurrWeather = found;
    mWeatherSwitchTime = wholeMs(now());
    // While effects are hidden advance returns early and would not push anything, so the new
    // weather goes to the renderer at once, without a blend.
    if (!mShowEffects)
        updateRenderer(found);
    return found;
}

bool QXSceneWeatherSet::switchToCellWeather(int id)
{
    // The current id is tested here because setCurrWeather returns a record for it too, and the
    // caller could not tell a real switch from none.
    if (id == -1 || (mCurrWeather && mCurrWeather->mID == id))
        return false;
    return setCurrWeather(id) != nullptr;
}

// Gives back whatever still exists; a reference that already reads null is skipped. The slots are
// emptied as well, so calling this twice does not recycle an effect twice.
void QXSceneWeatherSet::removeEffects()
{
    for (QXWeakRef<QXCharacterEffect>* slot : {&mWeatherEffect, &mScreenEffect, &mLightningEffect, &mHaloEffect}) {
        if (QXCharacterEffect* effect = slot->get())
            QXEffectPool::recycle(effect);
        slot->reset();
    }
    for (FloorEffect& floor : mFloorEffects)
        if (QXCharacterEffect* effect = floor.effect.get())
            QXEffectPool::recycle(effect);
    mFloorEffects.clear();
    if (QXEntity* skybox = mSkybox.get())
        QXEntityPool::instance()->recycle(skybox);
    mSkybox.reset();
}

QXCharacterEffect* QXSceneWeatherSet::makeEffect(const std::string& url, QXDisplayContainer* layer, int index)
{
    QXCharacterEffect* effect = QXEffectPool::obtain(url, true, false);
    // Null means the pool gave no effect, and callers then leave that slot empty. A missing layer
    // is not a failure: the effect is returned without a parent.
    if (!effect)
        return nullptr;
    if (layer)
        layer->addChild(effect, index);
    effect->bindBoneName.clear();
    return effect;
}

void QXSceneWeatherSet::showWeatherEffect(bool show)
{
    // Read before the flag is overwritten: further down it decides whether a blend was being shown
    // when the call came.
    const bool wasShowing = mShowEffects;
    mShowEffects = show;
    if (!mCurrWeather)
        return;
    // Old effects go first even when show is true, so a repeated call rebuilds them from the
    // weather's present fields and does not add a second set.
    removeEffects();
    QXDisplayContainer* owner = mContext.owner.get();
    // The tween has to stop before the strength is reset below, or its next step would write a
    // pulse value over the 1.
    if (owner)
        QXTween::disposeTween(owner, this);
    const QXSceneWeather& weather = *mCurrWeather;
    mWeatherPlaced = false;
    // The first flash waits one full interval: shown at 20000 with an interval of 5000, it is due
    // after 25000. The sum is made in double because a float no longer holds every whole
    // millisecond once it passes 16777216.
    mNextLightningTime = wholeMs(static_cast<double>(now()) + weather.mLightningEffectInterval);
    mLightningFlashing = 0;
    // A pulse cut short leaves the renderer at its brightness: the light
    // goes back to strength 1 with the pulse, not at the next push from
    // elsewhere. A blend in progress pushes itself on the next frame, and
    // a blend that stops here stays where it was.
    const bool wasPulsing = mLightningStrength != 1.0f;
    const bool blending = wasShowing && mPrevWeather;
    mLightningStrength = 1.0f;
    if (wasPulsing)
        pushSteadyLight(blending);
    QXScheduler* scheduler = QXScheduler::instance();
    if (!show) {
        if (owner && scheduler)
            scheduler->removeAnimatable(owner);
        return;
    }
    QXLayer* effectLayer = QXLayer::effectLayer();
    if (!weather.mWeatherEffectUrl.empty()) {
        if (QXCharacterEffect* effect = makeEffect(weather.mWeatherEffectUrl, effectLayer, -1)) {
            // A 3 x 3 block of tiles around the effect. A zero tile size
            // leaves copies at the same place on that axis: only distinct
            // offsets are kept, so nothing is drawn twice over.
            for (int i = 0; i < 9; ++i) {
                // Tile 4 is the middle one, the effect itself. The others take their column from i
                // % 3 - 1 and their row from i / 3 - 1, so tile 5 lies one width along x and none
                // along y. With a width of 100 and a height of 0 only the offsets -100 and 100 on
                // x are kept.
                if (i == 4)
                    continue;
                const QXVector3 offset(static_cast<float>(i % 3 - 1) * weather.mWeatherEffectWidth,
                                       static_cast<float>(i / 3 - 1) * weather.mWeatherEffectHeight, 0.0f);
                auto& offsets = effect->repeatOffsets;
                const bool seen = (offset.x == 0.0f && offset.y == 0.0f) ||
                                  std::any_of(offsets.begin(), offsets.end(), [&offset](const QXVector3& o) {
                                      return o.x == offset.x && o.y == offset.y;
                                  });
                if (!seen)
                    offsets.push_back(offset);
            }
            effect->replay();
            mWeatherEffect = effect;
        }
    }
    if (!weather.mScreenEffectUrl.empty()) {
        if (QXCharacterEffect* effect = makeEffect(weather.mScreenEffectUrl, QXLayer::uiLayer(), 0)) {
            effect->replay();
            mScreenEffect = effect;
        }
    }
    if (!weather.mLightningEffectUrl.empty()) {
        if (QXCharacterEffect* effect = makeEffect(weather.mLightningEffectUrl, effectLayer, -1)) {
            effect->replay();
            mLightningEffect = effect;
        }
    }
    if (!weather.mHaloEffectUrl.empty()) {
        if (QXCharacterEffect* effect = makeEffect(weather.mHaloEffectUrl, effectLayer, -1)) {
            effect->replay();
            mHaloEffect = effect;
        }
    }
    if (!weather.mFloorEffectUrl.empty()) {
        // The fraction is cut off, and a density below 1 makes no effects, as the loop then does
        // not run. A density of 12 gives five effects and seven repeat offsets, two each on the
        // first two effects and one on the others.
        const int density = std::min(ScriptNumber::toInteger<int>(weather.mFloorEffectDensity), MAX_FLOOR_DENSITY);
        for (int t = 0; t < density; ++t) {
            if (t < MAX_FLOOR_EFFECTS) {
                QXCharacterEffect* effect = makeEffect(weather.mFloorEffectUrl, effectLayer, -1);
                // Stopping here also protects the branch below: t can reach MAX_FLOOR_EFFECTS only
                // after all five effects were stored, so its index is in range.
                if (!effect)
                    break;
                // Starts are staggered from 0 to 0.4, so that the five do not play in step.
                effect->delay = static_cast<float>(t) * 0.1f;
                effect->addEventListener(QXObjEvent::OBJ_PLAYOUT,
                                         QXFunction::fromMethod(this, &QXSceneWeatherSet::onFloorPlayedOut));
                effect->replay();
                mFloorEffects.push_back({effect, false});
            } else {
                QXCharacterEffect* effect = mFloorEffects[static_cast<size_t>(t % MAX_FLOOR_EFFECTS)].effect.get();
                if (effect)
                    effect->repeatOffsets.push_back(QXVector3(0.0f, 0.0f, 0.0f));
            }
        }
    }
    if (!weather.mSkyboxUrl.empty()) {
        if (QXEntity* skybox = QXEntityPool::instance()->get(weather.mSkyboxUrl, false, false, 0)) {
            skybox->setScale(weather.mSkyboxScale, weather.mSkyboxScale, weather.mSkyboxScale);
            if (owner)
                owner->addChild(skybox, 0);
            skybox->bindBoneName.clear();
            mSkybox = skybox;
        }
    }
    if (owner && scheduler)
        scheduler->addAnimatable(owner);
}

// With blending set, mPrevWeather must not be null. The strength has to be back at 1 before the
// call, since updateRenderer multiplies by whatever it finds there.
void QXSceneWeatherSet::pushSteadyLight(bool blending)
{
    if (blending) {
        const float t = std::max(0.0f, now() - static_cast<float>(mWeatherSwitchTime));
        if (t < BLEND_MS) {
            QXSceneWeather::blend(mPrevWeather, mCurrWeather, t / BLEND_MS);
            updateRenderer(&QXSceneWeather::sBlend);
            return;
        }
    }
    updateRenderer(mCurrWeather);
}

// Only marks the effect. Moving and replaying it waits for placeFloorEffects in the next advance,
// which has the camera's centre at hand. The test of target keeps an event without one from
// matching an entry whose effect is gone, as both would be null.
void QXSceneWeatherSet::onFloorPlayedOut(void* event)
{
    const QXEventDispatcher* target = event ? static_cast<QXEvent*>(event)->getTarget() : nullptr;
    for (FloorEffect& floor : mFloorEffects)
        if (target && floor.effect.get() == target)
            floor.playedOut = true;
}

QXCharacterEffect* QXSceneWeatherSet::getFloorEffectAt(int index) const
{
    if (index < 0 || index >= getFloorEffectSize())
        return nullptr;
    return mFloorEffects[static_cast<size_t>(index)].effect.get();
}

void QXSceneWeatherSet::updateRenderer(const QXSceneWeather* weather)
{
    if (!weather)
        weather = mCurrWeather;
    if (!weather)
        return;
    // Applied to diffuse, ambient and specular alone; fog and camera lamp keep their brightness
    // through a flash.
    const float k = mLightningStrength;
    const QXVector3& light = weather->mLightDirection;
    QXRenderContext::setLightDirection(light.x, light.y, light.z);
    QXVector3 specular = weather->mSpecularDirection;
    // A zero vector has no direction to normalise and is passed on as it is. Blending two opposite
    // directions can produce one.
    if (specular.x != 0.0f || specular.y != 0.0f || specular.z != 0.0f)
        specular.normalize();
    QXRenderContext::sSpecularDir = specular;
    const QXColor& diffuse = weather->mDiffuseColour;
    setVec4(QXRenderContext::sLightDiffuse, diffuse.r * k, diffuse.g * k, diffuse.b * k, 0.0f);
    const QXColor& ambient = weather->mAmbientColour;
    setVec4(QXRenderContext::sLightAmbient, ambient.r * k, ambient.g * k, ambient.b * k, 0.0f);
    const QXColor& spec = weather->mSpecularColour;
    setVec4(QXRenderContext::sSpecularColor, spec.r * k, spec.g * k, spec.b * k,
            static_cast<float>(weather->mSpecularPower));
    const QXColor& fog = weather->mFogColour;
    setVec4(QXRenderContext::sFogColor, fog.r, fog.g, fog.b, 0.0f);
    const QXVector2& fogParams = weather->mFogParams;
    // The third component holds the difference of the two: parameters 100 and 500 are sent as 100,
    // 500, 400.
    setVec4(QXRenderContext::sFogParams, fogParams.x, fogParams.y, fogParams.y - fogParams.x, 1.0f);
    const QXColor& vfog = weather->mVolumeFogColour;
    setVec4(QXRenderContext::sVFogColor, vfog.r, vfog.g, vfog.b, 0.0f);
    const QXVector2& vfogParams = weather->mVolumeFogParams;
    setVec4(QXRenderContext::sVFogParams, vfogParams.x, vfogParams.y, vfogParams.y - vfogParams.x, 1.0f);
    const QXColor& lamp = weather->mCameraLampColour;
    QXRenderContext::sLampColor.x = lamp.r;
    QXRenderContext::sLampColor.y = lamp.g;
    QXRenderContext::sLampColor.z = lamp.b;
    QXRenderContext::sLampRange = weather->mCameraLampRange;
    QXRenderContext::updateFogColor();
}

bool QXSceneWeatherSet::isTweenProp(const QXTweenProp::Prop* prop)
{
    return prop && prop->name == kLightningStrength;
}

void QXSceneWeatherSet::setLightningStrength(float value)
{
    // The strength is kept as well as pushed, so a blend that advance pushes later in the pulse is
    // brightened by the same factor.
    mLightningStrength = value;
    updateRenderer(mCurrWeather);
}

float QXSceneWeatherSet::now() const
{
    QXScheduler* scheduler = QXScheduler::instance();
    // Without a scheduler time stands at 0.
    return scheduler ? scheduler->getRunningTime() : 0.0f;
}

float QXSceneWeatherSet::groundHeight(float x, float y) const
{
    return mContext.groundHeight ? mContext.groundHeight(x, y) : 0.0f;
}

QXVector3 QXSceneWeatherSet::cameraCentre() const
{
    return mContext.cameraCentre ? mContext.cameraCentre() : QXRenderContext::sCamera.getCenter();
}

void QXSceneWeatherSet::startPulse()
{
    QXDisplayContainer* owner = mContext.owner.get();
    if (!owner || !mCurrWeather)
        return;
    QXTweenProp props;
    props.push(kLightningStrength, mCurrWeather->mLightningEffectStrength, QXTween::TYPE_SINE, nullptr);
    // Tagged with this set, so that removing the effects stops only these
    // pulses and leaves a script's own tweens on the scene alone.
    QXTween::fromPool()->start(owner, &props, 0.1f, QXFunction(), QXFunction(), this);
}

// Alternates between waiting and flashing, with a pulse at each change. At an interval of 5000, a
// flash that starts in the frame at 25010 ends in the first frame after 25210; if that is 25220,
// the next is due after 30220. Times are counted from the frame that acted, so a long frame does
// not leave several flashes queued up. The caller makes sure there is a current weather.
void QXSceneWeatherSet::stepLightning(float time)
{
    const QXSceneWeather& weather = *mCurrWeather;
    // Written as negated comparisons so that a strength that is not a number also turns lightning
    // off.
    if (!(weather.mLightningEffectStrength > 0.0f) || !(time > static_cast<float>(mNextLightningTime)))
        return;
    if (mLightningFlashing == 0) {
        mNextLightningTime = wholeMs(static_cast<double>(time) + FLASH_MS);
        mLightningFlashing = 1;
        if (QXCharacterEffect* effect = mLightningEffect.get()) {
            const QXVector3 centre = cameraCentre();
            // The strike lies on a ring around the camera. Two random values of 0.5 give an angle
            // of pi and a distance of 3000, a point 3000 from the centre toward negative y.
            const float angle = randomFloat() * static_cast<float>(kPi) * 2.0f;
            const float distance = randomFloat() * 2000.0f + 2000.0f;
            const float x = std::sin(angle) * distance + centre.x;
            const float y = std::cos(angle) * distance + centre.y;
            effect->setPosition(x, y, groundHeight(x, y));
            effect->replay();
        }
    } else {
        mNextLightningTime = wholeMs(static_cast<double>(weather.mLightningEffectInterval) + time);
        mLightningFlashing = 0;
    }
    startPulse();
}

void QXSceneWeatherSet::placeHalo(const QXVector3& centre)
{
    QXCharacterEffect* halo = mHaloEffect.get();
    if (!halo)
        return;
    const float distance = mCurrWeather->mHaloEffectDistance;
    const QXVector3& light = QXRenderContext::sLightDir;
    // The halo sits against the light's direction, as seen from the centre. Light falling along
    // (0, 0, -1) at distance 1000 puts it at (0, 0, 1000), straight overhead, and the tilt below
    // comes out as 90 degrees; level light gives 0.
    const QXVector3 p(-distance * light.x, -distance * light.y, -distance * light.z);
    halo->setPosition(centre.x + p.x, centre.y + p.y, centre.z + p.z);
    halo->setRotationZ(static_cast<float>(QXUtils::calcDirection(-p.x, -p.y)));
    const float len = p.length();
    // A halo at the centre has no direction: it stands upright rather than
    // taking the arc sine of 0 / 0.
    float tilt = 0.0f;
    if (len > 0.0f) {
        // Rounding can push the ratio slightly past 1, where the arc sine is not a number.
        const float sine = std::max(-1.0f, std::min(1.0f, -p.z / len));
        tilt = static_cast<float>(std::asin(sine) * -180.0 / kPi);
    }
    halo->setRotationX(tilt);
    const float length = mCurrWeather->mHaloEffectLength;
    // Stretches the halo to span the way to the centre: a distance of 1000 with a length of 500
    // gives scale 2.
    halo->setScaleY(length != 0.0f ? len / length : 1.0f);
}

void QXSceneWeatherSet::placeWeatherEffect(const QXVector3& centre)
{
    QXCharacterEffect* effect = mWeatherEffect.get();
    if (!effect)
        return;
    // Snapped to the nearest tile corner when the tile has a size on that
    // axis; a zero size follows the camera unsnapped.
    auto snap = [](double c, float size) -> double {
        if (size == 0.0f)
            return c;
        const double cell = std::trunc(c / size + 0.5);
        return cell * size;
    };
    const double x = snap(centre.x, mCurrWeather->mWeatherEffectWidth);
    const double y = snap(centre.y, mCurrWeather->mWeatherEffectHeight);
    // The effect moves only when the snapped point changes, so it stands still while the camera
    // travels within one tile. The height is taken under the camera, not under the snapped point.
    if (!mWeatherPlaced || x != mWeatherPlacedX || y != mWeatherPlacedY) {
        effect->setPosition(static_cast<float>(x), static_cast<float>(y), groundHeight(centre.x, centre.y));
    } else if (effect->z == 0.0f) {
        // A terrain that arrived later lifts the effect.
        effect->setPositionZ(groundHeight(centre.x, centre.y));
    }
    mWeatherPlaced = true;
    mWeatherPlacedX = x;
    mWeatherPlacedY = y;
}

void QXSceneWeatherSet::placeFloorEffects(const QXVector3& centre)
{
    const float range = mCurrWeather->mFloorEffectRange;
    // Effects still playing are left where they are, so none jumps in mid-play.
    for (FloorEffect& floor : mFloorEffects) {
        QXCharacterEffect* effect = floor.effect.get();
        if (!effect || !floor.playedOut)
            continue;
        // Picks a point in a square of side range around the centre. With range 1000, centre 200
        // and a random value of 0.25, x is 250 + 200 - 500 = -50.
        const float x = randomFloat() * range + centre.x - range * 0.5f;
        const float y = randomFloat() * range + centre.y - range * 0.5f;
        const float z = groundHeight(x, y);
        effect->setPosition(x, y, z);
        for (QXVector3& o : effect->repeatOffsets) {
            // Offsets are relative to the effect, so its own position is taken off again: with x
            // at -50, a random value of 0.75 gives an offset of 500, which is 450 in the world.
            // Each copy gets the ground height of its own point in the same way.
            o.x = randomFloat() * range + centre.x - range * 0.5f - x;
            o.y = randomFloat() * range + centre.y - range * 0.5f - y;
            o.z = groundHeight(x + o.x, y + o.y) - z;
        }
        // Cleared before the replay, so that a play-out reported from then on is not lost.
        floor.playedOut = false;
        effect->replay();
    }
}

// Done every frame, so the effect follows a stage that changes size. One made for 640 x 360 is
// scaled by 2 on a stage of 1280 x 720.
void QXSceneWeatherSet::placeScreenEffect()
{
    QXCharacterEffect* effect = mScreenEffect.get();
    QXStage* stage = QXStage::instance();
    if (!effect || !stage)
        return;
    const float width = stage->getWidth();
    const float height = stage->getHeight();
    effect->setPositionX(width * 0.5f);
    effect->setPositionY(height * 0.5f);
    const float madeWidth = mCurrWeather->mScreenEffectWidth;
    const float madeHeight = mCurrWeather->mScreenEffectHeight;
    effect->setScaleX(madeWidth != 0.0f ? width / madeWidth : 1.0f);
    effect->setScaleY(madeHeight != 0.0f ? height / madeHeight : 1.0f);
}

void QXSceneWeatherSet::advance(float ms)
{
    if (!mCurrWeather || !mShowEffects)
        return;
    const float time = now();
    if (mPrevWeather) {
        const float t = time - static_cast<float>(mWeatherSwitchTime);
        if (t < BLEND_MS) {
            QXSceneWeather::blend(mPrevWeather, mCurrWeather, t / BLEND_MS);
            updateRenderer(&QXSceneWeather::sBlend);
        } else {
            // One last push at full weight, since the last blended frame may have stopped short of
            // the end. With mPrevWeather null, later frames leave the light alone, so a field
            // changed in the current record needs a call of updateRenderer to show.
            updateRenderer(mCurrWeather);
            mPrevWeather = nullptr;
        }
    }
    stepLightning(time);
    const QXVector3 centre = cameraCentre();
    placeHalo(centre);
    placeWeatherEffect(centre);
    placeFloorEffects(centre);
    placeScreenEffect();
    if (QXEntity* skybox = mSkybox.get()) {
        skybox->setPosition(centre.x, centre.y, centre.z);
        const float speed = mCurrWeather->mSkyboxRotSpeed;
        // The speed is an amount per second and ms the frame's length: a speed of 10 over 16 ms
        // turns the skybox by 0.16.
        if (speed != 0.0f)
            skybox->setRotationZ(skybox->getRotationZ() + speed * ms / 1000.0f);
    }
}
