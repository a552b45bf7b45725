#pragma once

#include "core/QXRectangle.h"
#include "ui/QXProgress.h"

class QXFunctionCall;

// A progress bar used as a scroll bar: the track is a thumb dragged within
// the content rectangle less the two buttons; the buttons step the value and,
// held, repeat; a vertical bar answers the wheel.
//
// The repeat runs on the scheduler: a due repeating call fires at most once
// per scheduler tick, however far behind it is. Every timed call of the
// widgets (the bar's repeat, a view's drag) follows that one rule, so under
// frames longer than the interval a held button steps once per frame.
class QXScroll : public QXProgress {
    QX_DECLARE_TYPE(QXScroll)
public:
    static constexpr int kRepeatDelayMs = 500;
    static constexpr int kRepeatIntervalMs = 10;

    QXScroll() = default;
    ~QXScroll() override;

    void dispose() override;
    void checkChildComps() override;
    bool initWithEmpty() override;
    void onMouseWheel(QXMouseEvent* event, const QXPoint& point) override;
    void setTrack(QXComponent* track) override;
    void updateTrack() override;

    QXComponent* getDecrease() const { return mDecrease.get(); }
    QXComponent* getIncrease() const { return mIncrease.get(); }
    void setDecrease(QXComponent* button);
    void setIncrease(QXComponent* button);
    float getStepVal() const { return mStepVal; }
    void setStepVal(float value) { mStepVal = value; }
    const QXRectangle& getTrackArea() const { return mTrackArea; }
    bool isRepeating() const { return mRepeatCall != nullptr; }
    bool isRepeatPending() const { return mDelayCall != nullptr; }

    // Listener targets (arg: the event; the direction for the timers).
    void onDecreaseDown(void* event);
    void onIncreaseDown(void* event);
    void onButtonUp(void* event);
    void onPartResize(void* event);
    void onTrackDown(void* event);
    void onTrackMove(void* event);
    void onRepeatStart(void* direction);
    void onRepeat(void* direction);

private:
    void press(int direction);
    void stopRepeat();
    void listenButton(QXComponent* button, void (QXScroll::*down)(void*), bool add);

    QXWeakRef<QXComponent> mDecrease;
    QXWeakRef<QXComponent> mIncrease;
    float mStepVal = 10.0f;
    QXPoint mDragStart;
    QXRectangle mTrackArea;
    // Scheduler-owned calls; each is removed (and forgotten here) before it
    // could fire on a gone bar.
    QXFunctionCall* mDelayCall = nullptr;
    QXFunctionCall* mRepeatCall = nullptr;
};
