#include "ui/QXListItem.h"

#include "core/QXEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXUIEvent.h"
#include "core/ScriptNumber.h"
#include "ui/QXList.h"

QX_DEFINE_TYPE(QXListItem, QXCheckBox)

float QXListItem::getHeight()
{
    float total = QXComponent::getHeight();
    // A script can still close a loop the display tree refuses, by moving a
    // child item away and adding the item under it: the loop counts once.
    if (!mExpanded || mMeasuring)
        return total;
    mMeasuring = true;
    mItems.forEach([&total](int, QXCheckBox* item) { total += item->getHeight(); });
    mMeasuring = false;
    return total;
}

void QXListItem::itemGone(int)
{
    // A deleted child let go of this item's display children and listeners;
    // the children below close up at the next layout, and the holders above
    // stack again over the new height. Nothing is dispatched: the child is
    // inside its destructor.
    mChildDirty = true;
    QXItemSequence::refresh(this);
    itemResized(nullptr);
}

void QXListItem::itemSelectionChanged(QXCheckBox*)
{
    // Whether a deselection of this item reaches a child changed with it.
    QXItemSequence::refresh(this);
}

void QXListItem::itemResized(QXCheckBox*)
{
    mChildDirty = true;
    // A loop of items closed behind the display tree's back goes round once.
    if (mPassingHeight)
        return;
    mPassingHeight = true;
    QXItemSequence::heightChanged(this);
    mPassingHeight = false;
}

void QXListItem::setSign(QXCheckBox* sign)
{
    if (sign == mSign.get())
        return;
    const QXFunction onChange = QXFunction::fromMethod(this, &QXListItem::onSignChange);
    if (QXCheckBox* old = mSign.get())
        old->removeEventListener(QXUIEvent::CHANGE, onChange);
    mSign = sign;
    if (sign) {
        sign->addEventListener(QXUIEvent::CHANGE, onChange);
        mSignDirty = true;
    }
}

void QXListItem::setExpanded(bool on)
{
    if (on == mExpanded)
        return;
    mExpanded = on;
    applyExpansion();
}

void QXListItem::applyExpansion()
{
    mItems.forEach([this](int, QXCheckBox* item) { item->setVisible(mExpanded); });
    QXWeakRef<QXListItem> self(this);
    QXEvent resize(this, QXEvent::RESIZE);
    dispatch(&resize);
    if (!self)
        return;
    QXEvent expand(this, QXUIEvent::EXPAND);
    dispatch(&expand);
}

void QXListItem::listenChild(QXCheckBox* item, bool add)
{
    const QXFunction onChange = QXFunction::fromMethod(this, &QXListItem::onChildChange);
    const QXFunction onResize = QXFunction::fromMethod(this, &QXListItem::onChildResize);
    if (add) {
        item->addEventListener(QXUIEvent::CHANGE, onChange);
        item->addEventListener(QXEvent::RESIZE, onResize);
    } else {
        item->removeEventListener(QXUIEvent::CHANGE, onChange);
        item->removeEventListener(QXEvent::RESIZE, onResize);
    }
}

void QXListItem::addItem(QXCheckBox* item, int index)
{
    if (!item || mItems.contains(item))
        return;
    // The display tree refuses the item itself and the item's ancestors; a
    // child recorded anyway would pass its RESIZE back to itself forever.
    QXComponent* holder = QXList::holderOf(item);
    if (addChild(item, -1) < 0)
        return;
    if (!QXList::releaseHeldItem(holder, item, this))
        return;
    mItems.insert(index >= 0 && index < numItems() ? index : numItems(), item);
    item->setVisible(mExpanded);
    item->setGroupID(1);
    listenChild(item, true);
    mChildDirty = true;
}

void QXListItem::removeItem(QXCheckBox* item, int index)
{
    int at = -1;
    if (item)
        at = mItems.indexOf(item);
    else if (index >= 0 && index < numItems())
        at = index;
    if (at < 0)
        return;
    QXCheckBox* gone = mItems.at(at);
    mItems.erase(at);
    listenChild(gone, false);
    removeChild(gone, false);
    // The rows below close the gap and the list above re-stacks.
    mChildDirty = true;
    QXEvent resize(this, QXEvent::RESIZE);
    dispatch(&resize);
}

void QXListItem::removeAllItems()
{
    // Neither a listener change nor a removal reaches a script: the items
    // stay alive through the walk.
    for (QXCheckBox* item : mItems.takeAll()) {
        listenChild(item, false);
        removeChild(item, false);
    }
}

void QXListItem::setSelected(bool on)
{
    QXWeakRef<QXListItem> self(this);
    QXCheckBox::setSelected(on);
    if (!self || on)
        return;
    if (QXCheckBox* item = mItems.firstSelected())
        item->setSelected(false);
}

void QXListItem::onClick(QXMouseEvent* event, const QXPoint& point)
{
    if (QXCheckBox* sign = mSign.get()) {
        const float sx = sign->x;
        const float sy = sign->y;
        if (point.x >= sx && point.x < sx + sign->getWidth() && point.y >= sy && point.y < sy + sign->getHeight())
            return;
    }
    QXCheckBox::onClick(event, point);
}

void QXListItem::updateContentArea()
{
    mSignDirty = true;
    mChildDirty = true;
}

void QXListItem::checkChildComps()
{
    setSign(dynamic_cast<QXCheckBox*>(getChild("sign")));
}

bool QXListItem::initWithEmpty()
{
    bool whole = true;
    if (QXCheckBox* sign = QXCheckBox::createObj()) {
        sign->setName("sign");
        whole = sign->initWithEmpty();
        whole = addPart(this, sign) && whole;
    }
    checkChildComps();
    return whole;
}

void QXListItem::prepareRender()
{
    // A RESIZE listener of the base's layout may delete the item.
    QXWeakRef<QXListItem> self(this);
    QXCheckBox::prepareRender();
    if (!self)
        return;
    const float row = QXComponent::getHeight();
    if (mSignDirty && mSign) {
        mSign->setPositionY((row - mSign->getHeight()) * 0.5f);
        mSignDirty = false;
    }
    if (mChildDirty) {
        int y = ScriptNumber::toInteger<int>(row);
        const int w = ScriptNumber::toInteger<int>(getWidth());
        mItems.forEach([&y, w](int, QXCheckBox* item) {
            item->setPositionX(0.0f);
            item->setPositionY(static_cast<float>(y));
            item->setWidth(static_cast<float>(w));
            y = ScriptNumber::toInteger<int>(static_cast<float>(y) + item->getHeight());
        });
        mChildDirty = false;
    }
}

void QXListItem::onSignChange(void*)
{
    QXCheckBox* sign = mSign.get();
    if (!sign || sign->isSelected() == mExpanded)
        return;
    mExpanded = sign->isSelected();
    applyExpansion();
}

void QXListItem::onChildChange(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    auto* item = event ? dynamic_cast<QXCheckBox*>(event->target) : nullptr;
    if (item && item->isSelected())
        setGroupSelected(true);
}

void QXListItem::onChildResize(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    mChildDirty = true;
    // A RESIZE coming round to an item that is passing it on has closed a
    // loop: it has climbed as far as it can.
    if (!event || mPassingResize)
        return;
    QXWeakRef<QXListItem> self(this);
    mPassingResize = true;
    event->currentTarget = this;
    dispatch(event);
    if (self)
        mPassingResize = false;
}
