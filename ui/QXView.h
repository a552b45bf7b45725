#pragma once

#include "core/QXRectangle.h"
#include "ui/QXComponent.h"

class QXScroll;

// Shows a content component through a window (the content rectangle less
// the bars) and scrolls it with optional vertical and horizontal scroll bars,
// by dragging inside the window and with the wheel. The content's extent is
// the bounding box of its component children; the content is clipped to the
// window by its own clip rectangle.
class QXView : public QXComponent {
    QX_DECLARE_TYPE(QXView)
public:
    QXView() = default;

    void prepareRender() override;
    void updateContentArea() override;
    void checkChildComps() override;
    void saveXML(QXXML* xml) override;
    bool initWithEmpty() override;
    bool copyFrom(QXComponent* other) override;
    bool initWithXML(QXXML* xml) override;
    void onMouseDown(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseUp(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseDrag(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseWheel(QXMouseEvent* event, const QXPoint& point) override;
    virtual void onContentScrolled() {}
    virtual void updateContentRect();
    virtual void updateContentFullRect();

    QXComponent* getContent() const { return mContent.get(); }
    QXRectangle* getContentRect() { return &mContentRect; }
    QXRectangle* getContentFullRect() { return &mContentFullRect; }
    QXScroll* getVScroll() const { return mVScroll.get(); }
    QXScroll* getHScroll() const { return mHScroll.get(); }
    bool isVInverse() const { return mVInverse; }
    bool isHInverse() const { return mHInverse; }
    void setVInverse(bool value) { mVInverse = value; }
    void setHInverse(bool value) { mHInverse = value; }
    void setContent(QXComponent* content);
    void setVScroll(QXScroll* bar);
    void setHScroll(QXScroll* bar);
    void addContent(QXComponent* component);
    void removeContent(QXComponent* component, bool disposeIt = false);
    // Runs the pending window and extent layout now.
    void updateContentAreaImpl();
    bool isContentRectDirty() const { return mContentRectDirty; }
    bool isFullRectDirty() const { return mFullRectDirty; }
    void markFullRectDirty() { mFullRectDirty = true; }

    // Listener targets (arg: the event).
    void onScrollChange(void* event);
    void onScrollResize(void* event);

protected:
    void listenBar(QXScroll* bar, bool add);

    QXWeakRef<QXComponent> mContent;
    QXRectangle mContentRect;
    QXRectangle mContentFullRect;
    QXWeakRef<QXScroll> mVScroll;
    QXWeakRef<QXScroll> mHScroll;
    bool mVInverse = false;
    bool mHInverse = false;
    bool mContentRectDirty = false;
    bool mFullRectDirty = false;
    QXPoint mDragAnchor;
};
