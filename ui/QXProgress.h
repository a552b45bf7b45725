#pragma once

#include "ui/QXComponent.h"

// A value between a minimum and a maximum shown by a child track that fills
// the content rectangle and is clipped to the value's fraction. The value can
// move smoothly toward a target (doAnim); every change announces CHANGE.
class QXProgress : public QXComponent {
    QX_DECLARE_TYPE(QXProgress)
public:
    QXProgress() = default;

    // Leaves the scheduler (which stops a running animation) first.
    void dispose() override;
    // One step of the value animation.
    void advance(float ms) override;
    // Lays the track out when it is marked.
    void prepareRender() override;
    void updateContentArea() override { mTrackDirty = true; }
    void checkChildComps() override;
    void saveXML(QXXML* xml) override;
    bool initWithEmpty() override;
    bool copyFrom(QXComponent* other) override;
    bool initWithXML(QXXML* xml) override;
    virtual void setTrack(QXComponent* track);
    virtual void updateTrack();

    float getMinVal() const { return mMinVal; }
    float getMaxVal() const { return mMaxVal; }
    float getCurrVal() const { return mCurrVal; }
    QXComponent* getTrack() const { return mTrack.get(); }
    bool isInverse() const { return mInverse; }
    bool isVertical() const { return mVertical; }
    bool isTrackDirty() const { return mTrackDirty; }
    // A bound that is not finite is ignored.
    void setMinVal(float value);
    void setMaxVal(float value);
    void setInverse(bool value) { mInverse = value; }
    void setVertical(bool value) { mVertical = value; }
    // Clamped to the bounds; CHANGE when the stored value moves. NaN is
    // ignored.
    void setCurrVal(float value);
    float getPercent() const;
    void setPercent(float fraction);
    // Moves toward target over seconds; the current value, zero time or a
    // target or time that is not finite stops a running animation where it
    // is.
    void doAnim(float target, float seconds);
    float getAnimTime() const { return mAnimTime; }

protected:
    float clampValue(float value) const;
    // Stores a clamped value; marks the track and announces CHANGE when it
    // moved. False when nothing changed (NaN changes nothing) or a listener
    // deleted the bar.
    bool changeValue(float value);

    float mMinVal = 0.0f;
    float mMaxVal = 100.0f;
    float mCurrVal = 100.0f;
    QXWeakRef<QXComponent> mTrack;
    bool mInverse = false;
    bool mVertical = false;
    bool mTrackDirty = false;
    float mAnimSpeed = 0.0f;
    float mAnimTarget = 0.0f;
    float mAnimTime = 0.0f;
};
