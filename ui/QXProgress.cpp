#include "ui/QXProgress.h"

#include <cmath>

#include "core/QXEvent.h"
#include "core/QXScheduler.h"
#include "core/QXUIEvent.h"
#include "core/QXXML.h"

QX_DEFINE_TYPE(QXProgress, QXComponent)

namespace {

// Bounds far apart overflow a float; what they give is shown as nothing
// rather than stored as infinity or NaN.
float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

void QXProgress::dispose()
{
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->removeAnimatable(this);
    mAnimTime = 0.0f;
    QXComponent::dispose();
}

float QXProgress::clampValue(float value) const
{
    // Minimum first, then maximum: with crossed bounds the maximum wins.
    if (value < mMinVal)
        value = mMinVal;
    if (value > mMaxVal)
        value = mMaxVal;
    return value;
}

bool QXProgress::changeValue(float value)
{
    // NaN passes every comparison of the clamp: stored, it would stick (no
    // step, wheel or drag could move it again) and reach the track's place.
    if (std::isnan(value))
        return false;
    value = clampValue(value);
    if (value == mCurrVal)
        return false;
    mCurrVal = value;
    mTrackDirty = true;
    QXWeakRef<QXProgress> self(this);
    QXEvent event(this, QXUIEvent::CHANGE);
    dispatch(&event);
    return static_cast<bool>(self);
}

void QXProgress::setMinVal(float value)
{
    // An endless or NaN bound has no fraction to show.
    if (value == mMinVal || !std::isfinite(value))
        return;
    mMinVal = value;
    mTrackDirty = true;
}

void QXProgress::setMaxVal(float value)
{
    if (value == mMaxVal || !std::isfinite(value))
        return;
    mMaxVal = value;
    mTrackDirty = true;
}

void QXProgress::setCurrVal(float value)
{
    changeValue(value);
}

float QXProgress::getPercent() const
{
    if (mMaxVal == mMinVal)
        return 0.0f;
    return finiteOrZero((mCurrVal - mMinVal) / (mMaxVal - mMinVal));
}

void QXProgress::setPercent(float fraction)
{
    changeValue(mMinVal + (mMaxVal - mMinVal) * fraction);
}

void QXProgress::doAnim(float target, float seconds)
{
    QXScheduler* scheduler = QXScheduler::instance();
    // A NaN or endless target or time would give a speed of NaN and an
    // animation that never ends: taken as a stop, like zero time.
    if (mCurrVal == target || seconds == 0.0f || !std::isfinite(target) || !std::isfinite(seconds)) {
        mAnimTime = 0.0f;
        if (scheduler)
            scheduler->removeAnimatable(this);
        return;
    }
    mAnimTarget = target;
    mAnimTime = seconds;
    mAnimSpeed = finiteOrZero((target - mCurrVal) / seconds);
    if (scheduler)
        scheduler->addAnimatable(this);
}

void QXProgress::advance(float ms)
{
    const float dt = ms / 1000.0f;
    mAnimTime -= dt;
    if (mAnimTime <= 0.0f) {
        mAnimTime = 0.0f;
        // Taken out of the scheduler before CHANGE, not after: a CHANGE
        // listener may start a new animation (doAnim adds the bar again),
        // which a removal after the dispatch would cancel.
        if (QXScheduler* scheduler = QXScheduler::instance())
            scheduler->removeAnimatable(this);
        changeValue(mAnimTarget);
        return;
    }
    changeValue(mCurrVal + mAnimSpeed * dt);
}

void QXProgress::prepareRender()
{
    // A RESIZE listener of the base's layout may delete the bar.
    QXWeakRef<QXProgress> self(this);
    QXComponent::prepareRender();
    if (!self)
        return;
    if (mTrackDirty && mTrack) {
        updateTrack();
        mTrackDirty = false;
    }
}

void QXProgress::setTrack(QXComponent* track)
{
    if (track == mTrack.get())
        return;
    if (QXComponent* old = mTrack.get()) {
        old->setTouchable(true);
        old->setClipRect(0.0f, 0.0f, 0.0f, 0.0f);
        old->clipRect.empty = true;
    }
    mTrack = track;
    if (track) {
        // The bar takes the pointer through its track.
        track->setTouchable(false);
        track->setClipRect(0.0f, 0.0f, track->getWidth(), track->getHeight());
        track->clipRect.empty = false;
    }
    mTrackDirty = true;
}

void QXProgress::updateTrack()
{
    QXComponent* track = mTrack.get();
    if (!track)
        return;
    const QXRectangle r = getContentAreaRect();
    track->setPositionX(r.x);
    track->setPositionY(r.y);
    track->setWidth(r.width);
    track->setHeight(r.height);
    const float f = getPercent();
    const float w = track->getWidth();
    const float h = track->getHeight();
    // The fraction is not clamped: bounds moved under a fixed value show it
    // (short of a float's range).
    if (mVertical)
        track->setClipRect(0.0f, finiteOrZero(mInverse ? h * (1.0f - f) : 0.0f), w, finiteOrZero(h * f));
    else
        track->setClipRect(finiteOrZero(mInverse ? w * (1.0f - f) : 0.0f), 0.0f, finiteOrZero(w * f), h);
    track->clipRect.empty = false;
}

void QXProgress::checkChildComps()
{
    setTrack(dynamic_cast<QXComponent*>(getChild("track")));
}

bool QXProgress::initWithEmpty()
{
    bool whole = true;
    if (QXComponent* track = QXComponent::createObj()) {
        track->setName("track");
        whole = addPart(this, track);
    }
    checkChildComps();
    return whole;
}

void QXProgress::saveXML(QXXML* xml)
{
    if (!xml)
        return;
    xml->setInt("inverse", mInverse ? 1 : 0);
    xml->setInt("vertical", mVertical ? 1 : 0);
    QXComponent::saveXML(xml);
}

bool QXProgress::initWithXML(QXXML* xml)
{
    if (!xml)
        return true;
    mInverse = xml->getInt("inverse") == 1;
    mVertical = xml->getInt("vertical") == 1;
    return QXComponent::initWithXML(xml);
}

bool QXProgress::copyFrom(QXComponent* other)
{
    if (other && other->isTypeAs(&QXProgress::sType)) {
        auto* source = static_cast<QXProgress*>(other);
        mInverse = source->mInverse;
        mVertical = source->mVertical;
    }
    return QXComponent::copyFrom(other);
}
