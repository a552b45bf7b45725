#pragma once

#include <string>

#include "core/QXPoint.h"
#include "ui/QXComponent.h"

// A component built from a layout XML file that it loads by URL through
// the asset queue (or from a document given to initWithXML). Placed at its
// parent's middle plus its offset until moved; with the movable switch a
// press on its own area or on a child named "moverect" drags it, kept
// inside its parent. Announces OBJ_INITED once built.
class QXLayout : public QXComponent {
    QX_DECLARE_TYPE(QXLayout)
public:
    QXLayout();
    // Withdraws a pending request.
    ~QXLayout() override;

    void dispose() override;
    bool initWithEmpty() override;
    // Inited, and OBJ_INITED announced, only when the read was whole: a
    // layout whose read stopped short (too deep for the display tree, or
    // its document gone meanwhile) stays uninited.
    bool initWithXML(QXXML* xml) override;
    void onMouseDown(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseUp(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseDrag(QXMouseEvent* event, const QXPoint& point) override;
    // Called once the layout is built.
    virtual void onInited() {}

    // Loads url's document and builds the layout from it; at once (before
    // returning) when the asset queue holds it already. The same URL again
    // does nothing; "" withdraws a pending request. Children of an earlier
    // file stay.
    void setLayout(const std::string& url);
    const std::string& getResUrl() const { return mResUrl; }
    void setResUrl(const std::string& url) { mResUrl = url; }
    bool isInited() const { return mInited; }
    void setMovable(bool value) { mMovable = value; }
    bool isMovable() const { return mMovable; }
    void setLoadPriority(int value) { mLoadPriority = value; }
    int getLoadPriorityValue() const { return mLoadPriority; }
    const std::string& getPendingUrl() const { return mPendingUrl; }
    bool isDragging() const { return mDragging; }

    // Handler of the asset queue (arg: the loaded document).
    void onLayoutLoaded(void* arg);

private:
    void withdrawRequest();

    std::string mResUrl;
    bool mInited = false;
    QXPoint mGrabOffset;
    bool mMovable = false;
    bool mDragging = false;
    int mLoadPriority = 0;
    std::string mPendingUrl;
};
