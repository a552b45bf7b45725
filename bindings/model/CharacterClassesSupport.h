/*
 * Free functions through which script calls reach the character classes: each takes the object as
 * an explicit self and hands the call to that object's own method. Most pass their arguments on as
 * given; the shorter forms fill in values the script does not supply, the effect functions narrow
 * their result to QXEffectSystem, and setResUrl also sets a flag. Nothing is stored here; what
 * changes is the state of the engine object. self is dereferenced at once and must not be null.
 */
#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/model/ModelClassesSupport.h"
#include "character/QXAvatar.h"
#include "character/QXAvatarSet.h"
#include "character/QXCharacterEffect.h"
#include "character/QXDefaultEntity.h"
#include "character/QXEntity.h"
#include "character/QXMainRole.h"
#include "character/QXRole.h"
#include "core/QXByteArray.h"
#include "core/QXColor.h"
#include "core/QXVector3.h"
#include "effects/QXEffectSystem.h"

// Members of the character classes written by hand, named as the script
// sees them.
namespace characterapi {

// --- QXEntity ---

inline void pauseAnim(QXEntity* self)
{
    self->pausePlay();
}

inline void resumeAnim(QXEntity* self)
{
    self->resumePlay();
}

// The texture names are const references, so literals and temporaries bind here; the url functions
// below take a plain std::string& and need a named string.
inline void setShowFlow(QXEntity* self, bool on, const std::string& texture1, const std::string& texture2, float speedX,
                        float speedY, unsigned int color, float pulseAmplitude, float pulseFrequency, bool variant)
{
    self->setShowFlow(on, texture1, texture2, speedX, speedY, color, pulseAmplitude, pulseFrequency, variant);
}

// A step of 0 or less (or a ghost interval of 0 or less, or a negative
// count) changes nothing.
inline void setShowPatch(QXEntity* self, int mode, float duration, float delay, float step)
{
    self->setShowPatch(mode, duration, delay, step);
}

inline void setShowGhost(QXEntity* self, bool on, int count, float interval, unsigned int color)
{
    self->setShowGhost(on, count, interval, color);
}

// --- QXAvatar ---

inline QXEntity* setEntity(QXAvatar* self, int partId)
{
    // The script chooses only the part; the empty string and true are fixed here for every call.
    return self->setEntity(partId, "", true);
}

// The list of the url is only read: asking about an unknown url enters
// nothing.
inline QXEffectSystem* getEffectSystem(QXAvatar* self, std::string& url, int index)
{
    // The cast gives null both when the lookup finds nothing and when the object found is not a
    // QXEffectSystem.
    return dynamic_cast<QXEffectSystem*>(self->getEffectSystem(url, index));
}

// Null pointers are passed on as they are; no default replaces them, unlike
// effectsapi::moveToTarget, which turns a null point into the origin.
inline QXEffectSystem* setEffectSystem(QXAvatar* self, std::string& url, bool bound, QXVector3* offset,
                                       QXVector3* boxFraction, float delay, float duration, QXVector3* targetPoint,
                                       QXEntity* target, int rotation, int maxCount)
{
    return dynamic_cast<QXEffectSystem*>(self->setEffectSystem(url, bound, offset, boxFraction, delay, duration,
                                                               targetPoint, target, rotation, maxCount));
}

inline void removeEffectSystem(QXAvatar* self, std::string& url, QXEffectSystem* effect)
{
    self->removeEffectSystem(url, effect);
}

// --- QXAvatarSet ---

inline void setResUrl(QXAvatarSet* self, std::string& url)
{
    self->setResUrl(url);
    // Set after the url call and whatever the url holds, even an empty one. The body, weapon, hair
    // and face setters below do not set it themselves.
    self->inited = true;
}

inline void setBodyResUrl(QXAvatarSet* self, std::string& url)
{
    self->setBodyResUrl(url);
}

inline void setWeaponResUrl(QXAvatarSet* self, std::string& url)
{
    self->setWeaponResUrl(url);
}

inline void setHairResUrl(QXAvatarSet* self, std::string& url)
{
    self->setHairResUrl(url);
}

inline void setFaceResUrl(QXAvatarSet* self, std::string& url)
{
    self->setFaceResUrl(url);
}

// --- QXRole ---

inline bool needMove(QXRole* self)
{
    return self->isNeedMove();
}

inline bool needStopMove(QXRole* self)
{
    return self->isNeedStopMove();
}

inline bool needAnimRotate(QXRole* self)
{
    return self->isNeedAnimRotate();
}

inline void startMove(QXRole* self, float x, float y)
{
    // The form without a name runs: startMove(role, 3, 4) equals the longer form given
    // QXMovable::ANIM_RUN.
    self->startMove(x, y, QXMovable::ANIM_RUN);
}

inline void startMove(QXRole* self, float x, float y, std::string& animName)
{
    self->startMove(x, y, animName);
}

inline void stopMove(QXRole* self)
{
    // Equals the longer form given QXMovable::ANIM_IDLE and a delay of 0.
    self->stopMove(QXMovable::ANIM_IDLE, 0);
}

inline void stopMove(QXRole* self, std::string& animName, int delay)
{
    self->stopMove(animName, delay);
}

// A duration of 0 or less (or a negative rise or fall) starts nothing.
inline void startHitBack(QXRole* self, float targetX, float targetY, float duration, float flyHeight, float riseTime,
                         float fallTime, float scaleAdd)
{
    self->startHitBack(targetX, targetY, duration, flyHeight, riseTime, fallTime, scaleAdd);
}

// --- QXMainRole ---

inline QXAvatarSet* getBody(QXMainRole* self)
{
    // The pointer goes out without the registration that modelapi::tracked makes for engine-owned
    // values; getHorse and getWing do the same.
    return self->getBody();
}

inline QXAvatarSet* getHorse(QXMainRole* self)
{
    return self->getHorse();
}

inline QXAvatarSet* getWing(QXMainRole* self)
{
    return self->getWing();
}

inline void setWingUrl(QXMainRole* self, std::string& url)
{
    self->setWingUrl(url);
}

inline void setHorseUrl(QXMainRole* self, std::string& url)
{
    self->setHorseUrl(url);
}

}  // namespace characterapi
