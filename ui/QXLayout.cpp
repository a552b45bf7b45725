#include "ui/QXLayout.h"

#include "assets/QXAssets.h"
#include "core/QXEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXObjEvent.h"
#include "core/QXXML.h"
#include "core/ScriptNumber.h"

QX_DEFINE_TYPE_SIZED(QXLayout, QXComponent, 512)

QXLayout::QXLayout()
{
    mRelX = 0.5f;
    mRelY = 0.5f;
}

QXLayout::~QXLayout()
{
    withdrawRequest();
}

void QXLayout::withdrawRequest()
{
    if (mPendingUrl.empty())
        return;
    if (QXAssets::instance)
        QXAssets::instance->removeLoad(mPendingUrl, QXFunction::fromMethod(this, &QXLayout::onLayoutLoaded));
    mPendingUrl.clear();
}

void QXLayout::dispose()
{
    withdrawRequest();
    QXComponent::dispose();
}

bool QXLayout::initWithEmpty()
{
    mInited = true;
    onInited();
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
    return true;
}

bool QXLayout::initWithXML(QXXML* xml)
{
    mPendingUrl.clear();
    QXWeakRef<QXLayout> self(this);
    const bool whole = QXComponent::initWithXML(xml);
    if (!self || !whole)
        return false;
    mInited = true;
    onInited();
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
    return true;
}

void QXLayout::onLayoutLoaded(void*)
{
    // The queue builds a file by its extension and hands the listeners what
    // it built: a layout named "*.txt" arrives as a line list or config file.
    // Only a document the queue holds for the url is read.
    const std::string url = mPendingUrl;
    mPendingUrl.clear();
    QXAssets* assets = QXAssets::instance;
    if (QXXML* document = assets && !url.empty() ? assets->getXML(url) : nullptr)
        initWithXML(document);
}

void QXLayout::setLayout(const std::string& url)
{
    if (url == mResUrl)
        return;
    mResUrl = url;
    withdrawRequest();
    if (url.empty())
        return;
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    if (QXXML* loaded = assets->getXML(url)) {
        initWithXML(loaded);
        return;
    }
    mPendingUrl = url;
    assets->loadFile(url, QXFunction::fromMethod(this, &QXLayout::onLayoutLoaded), mLoadPriority);
}

void QXLayout::onMouseDown(QXMouseEvent* event, const QXPoint& point)
{
    // A layout named "moverect" is a grip of the layout around it, which
    // takes the press and the drag; it is never pressed, so a drag of its
    // own would never be let go.
    if (mMovable && !event->currentTarget && name != "moverect") {
        mGrabOffset.x = static_cast<float>(event->stageX) - x;
        mGrabOffset.y = static_cast<float>(event->stageY) - y;
        mDragging = true;
    }
    QXComponent::onMouseDown(event, point);
}

void QXLayout::onMouseUp(QXMouseEvent* event, const QXPoint& point)
{
    mDragging = false;
    QXComponent::onMouseUp(event, point);
}

void QXLayout::onMouseDrag(QXMouseEvent* event, const QXPoint& point)
{
    if (mMovable && mDragging) {
        // Whole pixels; a layout placed past an int's range saturates.
        auto whole = [](float value) { return static_cast<float>(ScriptNumber::toInteger<int>(value)); };
        float nx = whole(static_cast<float>(event->stageX) - mGrabOffset.x);
        float ny = whole(static_cast<float>(event->stageY) - mGrabOffset.y);
        if (parent) {
            nx = whole(std::max(std::min(nx, parent->width - width), 0.0f));
            ny = whole(std::max(std::min(ny, parent->height - height), 0.0f));
        }
        setPositionX(nx);
        setPositionY(ny);
    }
    QXComponent::onMouseDrag(event, point);
}
