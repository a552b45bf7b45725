/*
 * Lays out a content component and up to two scroll bars, and keeps the content's position in step
 * with the bars. Two dirty flags drive the layout: prepareRender brings the window up to date
 * first and the content's extent second, since the extent's layout places the content against the
 * window. Dragging and the wheel do not move the content themselves; they set a bar, whose CHANGE
 * event is handled in onScrollChange. Listeners may delete the view during such calls, so a weak
 * reference to it is tested after them.
 */
#include "ui/QXView.h"

#include <algorithm>

#include "core/QXEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXUIEvent.h"
#include "core/QXXML.h"
#include "ui/QXScroll.h"

QX_DEFINE_TYPE(QXView, QXComponent)

void QXView::setContent(QXComponent* content)
{
    if (content == mContent.get())
        return;
    // The outgoing content loses the window's clip, or it would stay cut to this view wherever it
    // is shown next.
    if (QXComponent* old = mContent.get()) {
        old->setTouchable(true);
        old->setClipRect(0.0f, 0.0f, 0.0f, 0.0f);
        old->clipRect.empty = true;
    }
    mContent = content;
    if (content) {
        content->setTouchable(true);
        // A provisional clip of the content's full size; updateContentFullRect later replaces it
        // with the window.
        content->setClipRect(0.0f, 0.0f, content->getWidth(), content->getHeight());
    }
    mContentRectDirty = true;
}

// Adding and removing build the same two handlers, so a removal matches what was added. A bar that
// is replaced has to be released here, or its events would go on reaching this view.
void QXView::listenBar(QXScroll* bar, bool add)
{
    const QXFunction onChange = QXFunction::fromMethod(this, &QXView::onScrollChange);
    const QXFunction onResize = QXFunction::fromMethod(this, &QXView::onScrollResize);
    if (add) {
        bar->addEventListener(QXUIEvent::CHANGE, onChange);
        bar->addEventListener(QXEvent::RESIZE, onResize);
    } else {
        bar->removeEventListener(QXUIEvent::CHANGE, onChange);
        bar->removeEventListener(QXEvent::RESIZE, onResize);
    }
}

void QXView::setVScroll(QXScroll* bar)
{
    if (bar == mVScroll.get())
        return;
    if (QXScroll* old = mVScroll.get()) {
        old->setTouchable(true);
        listenBar(old, false);
    }
    mVScroll = bar;
    if (bar) {
        bar->setTouchable(true);
        listenBar(bar, true);
    }
    // A bar takes its width from the window, so gaining or losing one changes the window.
    mContentRectDirty = true;
}

void QXView::setHScroll(QXScroll* bar)
{
    if (bar == mHScroll.get())
        return;
    if (QXScroll* old = mHScroll.get()) {
        old->setTouchable(true);
        listenBar(old, false);
    }
    mHScroll = bar;
    if (bar) {
        bar->setTouchable(true);
        listenBar(bar, true);
    }
    mContentRectDirty = true;
}

void QXView::addContent(QXComponent* component)
{
    QXComponent* content = mContent.get();
    if (!content)
        return;
    content->addChild(component, -1);
    // Another child can change the bounding box but not the window, so only the extent is marked.
    mFullRectDirty = true;
}

void QXView::removeContent(QXComponent* component, bool disposeIt)
{
    QXComponent* content = mContent.get();
    if (!content)
        return;
    content->removeChild(component, disposeIt);
    mFullRectDirty = true;
}

void QXView::updateContentAreaImpl()
{
    // Without a content both flags stay set, and the layout waits until there is one.
    if (mContentRectDirty && mContent) {
        updateContentRect();
        // Cleared after the layout: should sizing the bars raise their RESIZE, onScrollResize
        // marks the window dirty again, and clearing the flag last keeps that from repeating at
        // every render.
        mContentRectDirty = false;
    }
    if (mFullRectDirty && mContent) {
        // A bar's CHANGE listener may delete the view during the extent's
        // layout; the flag is cleared first and stays cleared for it.
        mFullRectDirty = false;
        updateContentFullRect();
    }
}

void QXView::updateContentArea()
{
    mContentRectDirty = true;
    mFullRectDirty = true;
}

void QXView::prepareRender()
{
    // A RESIZE listener of the base's layout may delete the view.
    QXWeakRef<QXView> self(this);
    QXComponent::prepareRender();
    if (self)
        updateContentAreaImpl();
}

void QXView::updateContentRect()
{
    mContentRect = getContentAreaRect();
    QXScroll* vbar = mVScroll.get();
    QXScroll* hbar = mHScroll.get();
    if (vbar) {
        // With an area 200 wide and a bar 20 wide the window is 180 wide. Normally it starts at 0
        // with the bar at 180; inverted, it starts at 20 with the bar at 0.
        if (mVInverse)
            mContentRect.x += vbar->getWidth();
        mContentRect.width -= vbar->getWidth();
    }
    if (hbar) {
        if (mHInverse)
            mContentRect.y += hbar->getHeight();
        mContentRect.height -= hbar->getHeight();
    }
    const QXRectangle& window = mContentRect;
    // The bars are placed only after both have been taken off the area. Each spans the window
    // rather than the area, which leaves the corner where they would meet free.
    if (vbar) {
        vbar->setPositionX(mVInverse ? window.x - vbar->getWidth() : window.x + window.width);
        vbar->setPositionY(window.y);
        vbar->setHeight(window.height);
    }
    if (hbar) {
        hbar->setPositionX(window.x);
        hbar->setPositionY(mHInverse ? window.y - hbar->getHeight() : window.y + window.height);
        hbar->setWidth(window.width);
    }
}

void QXView::updateContentFullRect()
{
    QXComponent* content = mContent.get();
    if (!content)
        return;
    // The box starts from the content's origin and so includes it: children from 50 to 150 give x
    // 0 and width 150, children from -30 to 100 give x -30 and width 130.
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    for (QXDisplayObject* child : content->children) {
        auto* component = dynamic_cast<QXComponent*>(child);
        if (!component)
            continue;
        minX = std::min(minX, component->x);
        minY = std::min(minY, component->y);
        maxX = std::max(maxX, component->x + component->getWidth());
        maxY = std::max(maxY, component->y + component->getHeight());
    }
    mContentFullRect.setVal(minX, minY, maxX - minX, maxY - minY);
    const QXRectangle& window = mContentRect;
    const QXRectangle& full = mContentFullRect;
    QXWeakRef<QXView> self(this);
    QXWeakRef<QXComponent> keep(content);

    QXScroll* hbar = mHScroll.get();
    if (full.width <= window.width) {
        if (hbar) {
            // Everything fits, so the bar returns to its minimum. Its listeners may delete the
            // view or the content or swap the bar, which is why all three are looked at again
            // before the bar is disabled.
            hbar->setCurrVal(hbar->getMinVal());
            if (!self || !keep)
                return;
            hbar = mHScroll.get();
            if (hbar)
                hbar->setDisable(true);
        }
        // Puts the left edge of the box, not the content's origin, on the window's left edge: with
        // the box at -30 and the window at 0 the content goes to 30.
        content->setPositionX(window.x - full.x);
    } else {
        if (hbar)
            hbar->setDisable(false);
        // The hidden width is moved by the bar's share: an extent of 300 in a window of 200 hides
        // 100, and at 0.5 the content shifts 50 to the left. Without a bar the start of the
        // content is shown.
        content->setPositionX(window.x - full.x - (full.width - window.width) * (hbar ? hbar->getPercent() : 0.0f));
    }
    QXScroll* vbar = mVScroll.get();
    if (full.height <= window.height) {
        if (vbar) {
            vbar->setCurrVal(vbar->getMinVal());
            if (!self || !keep)
                return;
            vbar = mVScroll.get();
            if (vbar)
                vbar->setDisable(true);
        }
        content->setPositionY(window.y - full.y);
    } else {
        if (vbar)
            vbar->setDisable(false);
        content->setPositionY(window.y - full.y - (full.height - window.height) * (vbar ? vbar->getPercent() : 0.0f));
    }
    // The clip is in the content's own coordinates, so it needs both final positions: a content at
    // -50 under a window at 0 is clipped from 50 on.
    content->setClipRect(window.x - content->x, window.y - content->y, window.width, window.height);
    onContentScrolled();
}

void QXView::onScrollChange(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    if (!event)
        return;
    QXComponent* content = mContent.get();
    // Without a content the bar's change only passes on.
    if (content) {
        const QXRectangle& window = mContentRect;
        const QXRectangle& full = mContentFullRect;
        // Only the axis of the bar that changed is moved, using the rectangles of the last layout.
        // The clip's origin moves against the content, so the visible window stays where it is
        // while the content slides beneath it.
        if (event->target == mVScroll.get()) {
            const float f = mVScroll->getPercent();
            content->setPositionY(window.y - full.y - (full.height - window.height) * f);
            content->clipRect.y = window.y - content->y;
        } else if (event->target == mHScroll.get()) {
            const float f = mHScroll->getPercent();
            content->setPositionX(window.x - full.x - (full.width - window.width) * f);
            content->clipRect.x = window.x - content->x;
        }
        // onContentScrolled can be overridden, and the view may not outlive it.
        QXWeakRef<QXView> self(this);
        onContentScrolled();
        if (!self)
            return;
    }
    // The bar's event is sent on from the view, so listeners on the view hear of the scrolling
    // without knowing its bars.
    event->currentTarget = this;
    dispatch(event);
}

void QXView::onScrollResize(void*)
{
    // The window is what the bars leave over, so a bar of another size makes both rectangles due
    // again.
    updateContentArea();
}

void QXView::onMouseDown(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXView> self(this);
    QXComponent::onMouseDown(event, point);
    if (!self)
        return;
    const QXRectangle& window = mContentRect;
    QXComponent* content = mContent.get();
    if (!content)
        return;
    // Only a press strictly inside the window starts a drag. The anchor is the point plus the
    // distance already scrolled: pressed at 80 with 50 scrolled it is 130. Dragging to 60 with 100
    // hidden then gives (130 - 60) / 100 = 0.7, so 70 are scrolled and the content has followed
    // the pointer by 20.
    if (point.x > window.x && point.x < window.x + window.width && point.y > window.y &&
        point.y < window.y + window.height)
        mDragAnchor = QXPoint(point.x + window.x - mContentFullRect.x - content->x,
                              point.y + window.y - mContentFullRect.y - content->y);
}

void QXView::onMouseDrag(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXView> self(this);
    redispatch(event, point);
    // An anchor of zero on both axes stands for no drag; onMouseUp puts it back.
    if (!self || (mDragAnchor.x == 0.0f && mDragAnchor.y == 0.0f))
        return;
    const QXRectangle& window = mContentRect;
    const QXRectangle& full = mContentFullRect;
    // A bar is only enabled while the content overflows the window, but the
    // window may have changed since (a bar taken away): with nothing hidden
    // there is nothing to scroll, and the ratio would be NaN or endless.
    const float freeHeight = full.height - window.height;
    const float freeWidth = full.width - window.width;
    if (QXScroll* vbar = mVScroll.get(); vbar && !vbar->isDisable() && freeHeight > 0.0f)
        vbar->setPercent((mDragAnchor.y - point.y) / freeHeight);
    // The vertical bar's listeners may have deleted the view, so the horizontal bar is read only
    // after this test.
    if (!self)
        return;
    if (QXScroll* hbar = mHScroll.get(); hbar && !hbar->isDisable() && freeWidth > 0.0f)
        hbar->setPercent((mDragAnchor.x - point.x) / freeWidth);
}

void QXView::onMouseUp(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXView> self(this);
    QXComponent::onMouseUp(event, point);
    if (self)
        mDragAnchor = QXPoint();
}

void QXView::onMouseWheel(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXView> self(this);
    // Stopped even when there is no bar to move, so a view around this one does not scroll for the
    // same turn of the wheel.
    event->stopped = true;
    redispatch(event, point);
    if (!self)
        return;
    QXScroll* vbar = mVScroll.get();
    if (!vbar || vbar->isDisable())
        return;
    // A delta of 1 or more steps towards the minimum and any other towards the maximum, by one
    // step whatever its size.
    vbar->setCurrVal(event->delta >= 1 ? vbar->getCurrVal() - vbar->getStepVal()
                                       : vbar->getCurrVal() + vbar->getStepVal());
}

// Parts are found by name and class: a child with the right name but another class counts as
// absent, and the setter then lets go of the former part.
void QXView::checkChildComps()
{
    setContent(dynamic_cast<QXComponent*>(getChild("content")));
    setVScroll(dynamic_cast<QXScroll*>(getChild("vscroll")));
    setHScroll(dynamic_cast<QXScroll*>(getChild("hscroll")));
}

bool QXView::initWithEmpty()
{
    bool whole = true;
    if (QXComponent* content = QXComponent::createObj()) {
        content->setName("content");
        // The call stands to the left of &&, so a part is still added after an earlier one has
        // failed, and the failure is kept in the result.
        whole = addPart(this, content) && whole;
    }
    if (QXScroll* vbar = QXScroll::createObj()) {
        vbar->setName("vscroll");
        vbar->setVertical(true);
        whole = vbar->initWithEmpty() && whole;
        whole = addPart(this, vbar) && whole;
    }
    if (QXScroll* hbar = QXScroll::createObj()) {
        hbar->setName("hscroll");
        whole = hbar->initWithEmpty() && whole;
        whole = addPart(this, hbar) && whole;
    }
    // Looks the parts up by name, so it has to follow the naming and adding above.
    checkChildComps();
    return whole;
}

void QXView::saveXML(QXXML* xml)
{
    if (!xml)
        return;
    xml->setInt("vInverse", mVInverse ? 1 : 0);
    xml->setInt("hInverse", mHInverse ? 1 : 0);
    QXComponent::saveXML(xml);
}

bool QXView::initWithXML(QXXML* xml)
{
    if (!xml)
        return true;
    // Only the value 1 moves a bar to the opposite side; saveXML writes 1 or 0.
    mVInverse = xml->getInt("vInverse") == 1;
    mHInverse = xml->getInt("hInverse") == 1;
    return QXComponent::initWithXML(xml);
}

bool QXView::copyFrom(QXComponent* other)
{
    // The type is tested before the cast, since a component of another class has no such flags;
    // the base copy runs for it all the same.
    if (other && other->isTypeAs(&QXView::sType)) {
        auto* source = static_cast<QXView*>(other);
        mVInverse = source->mVInverse;
        mHInverse = source->mHInverse;
    }
    return QXComponent::copyFrom(other);
}
