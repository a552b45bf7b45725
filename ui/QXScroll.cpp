/*
 * Turns a progress bar into a scroll bar: the track becomes a draggable thumb between two optional
 * buttons, and the wheel moves the value too. Input ends in the base's changeValue, which clamps,
 * marks the layout dirty and dispatches CHANGE; the next prepareRender then calls updateTrack to
 * place the parts. A held button steps once, waits on mDelayCall, then repeats through mRepeatCall
 * until stopRepeat. A CHANGE listener may delete the bar, so code that goes on after a change must
 * check for that.
 */
#include "ui/QXScroll.h"

#include <cmath>
#include <cstdint>

#include "core/QXFunctionCall.h"
#include "core/QXLifetime.h"
#include "core/QXMouseEvent.h"
#include "core/QXScheduler.h"

QX_DEFINE_TYPE(QXScroll, QXProgress)

namespace {

// Pointer-sized because the direction travels through the scheduler as the void* argument of the
// call.
constexpr std::intptr_t kDecrease = 0;
constexpr std::intptr_t kIncrease = 1;

}  // namespace

QXScroll::~QXScroll()
{
    // Also needed when dispose never ran: a pending call is bound to this object and must not
    // outlive it.
    stopRepeat();
}

void QXScroll::dispose()
{
    stopRepeat();
    QXProgress::dispose();
}

// Adding and removing share one routine so that both build the same three functions. The caller
// must pass the same down handler for removal as it did for adding.
void QXScroll::listenButton(QXComponent* button, void (QXScroll::*down)(void*), bool add)
{
    const QXFunction onDown = QXFunction::fromMethod(this, down);
    const QXFunction onUp = QXFunction::fromMethod(this, &QXScroll::onButtonUp);
    const QXFunction onResize = QXFunction::fromMethod(this, &QXScroll::onPartResize);
    if (add) {
        button->addEventListener(QXMouseEvent::MOUSE_DOWN, onDown);
        button->addEventListener(QXMouseEvent::MOUSE_UP, onUp);
        button->addEventListener(QXEvent::RESIZE, onResize);
    } else {
        button->removeEventListener(QXMouseEvent::MOUSE_DOWN, onDown);
        button->removeEventListener(QXMouseEvent::MOUSE_UP, onUp);
        button->removeEventListener(QXEvent::RESIZE, onResize);
    }
}

void QXScroll::setDecrease(QXComponent* button)
{
    // Setting the same button again must stop here, or its listeners would be taken off and added
    // anew for nothing.
    if (button == mDecrease.get())
        return;
    if (QXComponent* old = mDecrease.get()) {
        old->setTouchable(true);
        listenButton(old, &QXScroll::onDecreaseDown, false);
    }
    mDecrease = button;
    if (button) {
        button->setTouchable(true);
        listenButton(button, &QXScroll::onDecreaseDown, true);
    }
    mTrackDirty = true;
}

void QXScroll::setIncrease(QXComponent* button)
{
    if (button == mIncrease.get())
        return;
    if (QXComponent* old = mIncrease.get()) {
        old->setTouchable(true);
        listenButton(old, &QXScroll::onIncreaseDown, false);
    }
    mIncrease = button;
    if (button) {
        button->setTouchable(true);
        listenButton(button, &QXScroll::onIncreaseDown, true);
    }
    mTrackDirty = true;
}

// Replaces the base version without calling it: the thumb shows the value by its position, so it
// gets no clip rectangle and stays touchable.
void QXScroll::setTrack(QXComponent* track)
{
    if (track == mTrack.get())
        return;
    const QXFunction onDown = QXFunction::fromMethod(this, &QXScroll::onTrackDown);
    const QXFunction onMove = QXFunction::fromMethod(this, &QXScroll::onTrackMove);
    if (QXComponent* old = mTrack.get()) {
        old->setTouchable(true);
        old->removeEventListener(QXMouseEvent::MOUSE_DOWN, onDown);
        old->removeEventListener(QXMouseEvent::MOUSE_MOVE, onMove);
    }
    mTrack = track;
    if (track) {
        // The thumb is pressed and dragged directly.
        track->setTouchable(true);
        track->addEventListener(QXMouseEvent::MOUSE_DOWN, onDown);
        track->addEventListener(QXMouseEvent::MOUSE_MOVE, onMove);
    }
    mTrackDirty = true;
}

void QXScroll::checkChildComps()
{
    setTrack(dynamic_cast<QXComponent*>(getChild("track")));
    setDecrease(dynamic_cast<QXComponent*>(getChild("decrease")));
    setIncrease(dynamic_cast<QXComponent*>(getChild("increase")));
}

bool QXScroll::initWithEmpty()
{
    bool whole = true;
    for (const char* part : {"track", "decrease", "increase"}) {
        QXComponent* component = QXComponent::createObj();
        if (!component)
            continue;
        component->setName(part);
        // addPart stands before whole in the condition so that one failed part does not keep the
        // later ones from being added. A component that could not be created is skipped without
        // changing the result.
        whole = addPart(this, component) && whole;
    }
    checkChildComps();
    return whole;
}

void QXScroll::updateTrack()
{
    // Shrinks the content area by the buttons, then places the parts around what is left.
    // Horizontal example: content from 0, 200 wide, with two buttons of 20 gives an area from 20,
    // 160 wide, and the buttons at 0 and 180. onTrackMove reads the same mTrackArea to turn a drag
    // back into a value.
    mTrackArea = getContentAreaRect();
    QXComponent* decrease = mDecrease.get();
    QXComponent* increase = mIncrease.get();
    if (decrease) {
        if (mVertical) {
            mTrackArea.y += decrease->getHeight();
            mTrackArea.height -= decrease->getHeight();
        } else {
            mTrackArea.x += decrease->getWidth();
            mTrackArea.width -= decrease->getWidth();
        }
    }
    if (increase) {
        if (mVertical)
            mTrackArea.height -= increase->getHeight();
        else
            mTrackArea.width -= increase->getWidth();
    }
    const QXRectangle& area = mTrackArea;
    if (decrease) {
        if (mVertical) {
            decrease->setPositionX(area.x);
            decrease->setPositionY(area.y - decrease->getHeight());
            decrease->setWidth(area.width);
        } else {
            decrease->setPositionX(area.x - decrease->getWidth());
            decrease->setPositionY(area.y);
            decrease->setHeight(area.height);
        }
    }
    if (increase) {
        if (mVertical) {
            increase->setPositionX(area.x);
            increase->setPositionY(area.y + area.height);
            increase->setWidth(area.width);
        } else {
            increase->setPositionX(area.x + area.width);
            increase->setPositionY(area.y);
            increase->setHeight(area.height);
        }
    }
    QXComponent* track = mTrack.get();
    if (!track)
        return;
    // Inverse mirrors the thumb's place, not the value. With the area from 20, 160 wide, and a
    // thumb of 40, 120 is free: a fraction of 0.25 puts the thumb at 50, or at 110 when inverse.
    const float g = mInverse ? 1.0f - getPercent() : getPercent();
    // A fraction far outside 0..1 (bounds moved under the value) may carry
    // the thumb past a float's range: it then stays at the area's start.
    auto along = [g](float start, float free) {
        const float at = start + free * g;
        return std::isfinite(at) ? at : start;
    };
    if (mVertical) {
        track->setPositionX(area.x);
        track->setPositionY(along(area.y, area.height - track->getHeight()));
        track->setWidth(area.width);
    } else {
        track->setPositionX(along(area.x, area.width - track->getWidth()));
        track->setPositionY(area.y);
        track->setHeight(area.height);
    }
}

void QXScroll::press(int direction)
{
    // The result of changeValue cannot replace this reference: it is false both for a deleted bar
    // and for a value already at its bound, where the repeat is still set up.
    QXWeakRef<QXScroll> self(this);
    changeValue(mCurrVal + (direction == kIncrease ? mStepVal : -mStepVal));
    if (!self)
        return;
    // Ends a call left from an earlier press before mDelayCall is overwritten, which would lose
    // the only pointer to it.
    stopRepeat();
    if (QXScheduler* scheduler = QXScheduler::instance())
        mDelayCall = scheduler->repeatCall(QXFunction::fromMethod(this, &QXScroll::onRepeatStart), kRepeatDelayMs, 1,
                                           reinterpret_cast<void*>(static_cast<std::intptr_t>(direction)));
}

void QXScroll::onDecreaseDown(void*)
{
    press(kDecrease);
}

void QXScroll::onIncreaseDown(void*)
{
    press(kIncrease);
}

void QXScroll::onButtonUp(void*)
{
    stopRepeat();
}

void QXScroll::onPartResize(void*)
{
    mTrackDirty = true;
}

void QXScroll::onRepeatStart(void* direction)
{
    // The scheduler deletes the one-shot call after this firing.
    mDelayCall = nullptr;
    // With mDelayCall cleared above, this can reach only an old mRepeatCall and never frees the
    // call that is firing now.
    stopRepeat();
    if (QXScheduler* scheduler = QXScheduler::instance())
        mRepeatCall =
            scheduler->repeatCall(QXFunction::fromMethod(this, &QXScroll::onRepeat), kRepeatIntervalMs, 0, direction);
}

void QXScroll::onRepeat(void* direction)
{
    // Repeats move by 1, not by mStepVal: from 50 with a step of 10, the press gives 60 and the
    // repeats 61, 62 and so on, up to the maximum.
    changeValue(mCurrVal + (reinterpret_cast<std::intptr_t>(direction) == kIncrease ? 1.0f : -1.0f));
}

void QXScroll::stopRepeat()
{
    QXScheduler* scheduler = QXScheduler::instance();
    // Walks the addresses of the two fields so that each is nulled once freed; calling this again,
    // or with nothing running, does nothing.
    for (QXFunctionCall** call : {&mDelayCall, &mRepeatCall}) {
        if (!*call)
            continue;
        // The scheduler only frees a call after its last firing: a call
        // stopped early is the bar's to free (its destructor takes it out of
        // the scheduler's set and walk). A CHANGE listener of the repeat may
        // dispose the bar while that very call is firing, so it goes through
        // the lifetime door, which waits for the firing to end.
        if (scheduler)
            scheduler->removeAnimatable(*call);
        QXLifetime::free(*call);
        *call = nullptr;
    }
}

void QXScroll::onTrackDown(void* arg)
{
    // Remembers where inside the thumb it was pressed, so that the thumb keeps that point under
    // the pointer and does not jump.
    auto* event = static_cast<QXMouseEvent*>(arg);
    if (event)
        mDragStart = event->localPos;
}

void QXScroll::onTrackMove(void* arg)
{
    auto* event = static_cast<QXMouseEvent*>(arg);
    QXComponent* track = mTrack.get();
    if (!event || !track)
        return;
    // The position is relative to the thumb, so the thumb's own place is added back. Thumb at 50,
    // pressed at 10, now at 22, area from 20: the offset is 50 + 22 - 10 - 20 = 42, and over 120
    // free units that is 0.35.
    const QXPoint& p = event->localPos;
    float offset = 0.0f;
    float free = 0.0f;
    if (mVertical) {
        offset = track->y + p.y - mDragStart.y - mTrackArea.y;
        free = mTrackArea.height - track->getHeight();
    } else {
        offset = track->x + p.x - mDragStart.x - mTrackArea.x;
        free = mTrackArea.width - track->getWidth();
    }
    // A thumb as long as its area has nowhere to go: the value stays.
    if (!(free > 0.0f))
        return;
    const float t = offset / free;
    // Undoes the mirroring of updateTrack. A drag past either end gives a fraction outside 0 to 1,
    // which changeValue clamps to the bounds.
    setPercent(mInverse ? 1.0f - t : t);
}

void QXScroll::onMouseWheel(QXMouseEvent* event, const QXPoint& point)
{
    // redispatch may run listeners that delete the bar, so the members are read only after the
    // check.
    QXWeakRef<QXScroll> self(this);
    event->stopped = true;
    redispatch(event, point);
    if (!self || !mVertical)
        return;
    // A positive delta lowers the value by one step, a zero or negative one raises it. A
    // horizontal bar never gets here, though it has marked the event as stopped.
    changeValue(event->delta > 0 ? mCurrVal - mStepVal : mCurrVal + mStepVal);
}
