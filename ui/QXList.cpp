#include "ui/QXList.h"

#include <algorithm>
#include <limits>

#include "core/QXEvent.h"
#include "core/QXUIEvent.h"
#include "core/ScriptNumber.h"
#include "ui/QXCheckBox.h"
#include "ui/QXListItem.h"

QX_DEFINE_TYPE(QXList, QXView)

namespace {

// Sizes come from layout files and scripts: past an int they saturate.
int wholePart(float value)
{
    return ScriptNumber::toInteger<int>(value);
}

}  // namespace

void QXList::itemGone(int)
{
    // A deleted item let go of its parent and its listeners; the rows below
    // it close up at the next layout, and every row is drawn or culled anew.
    mShowAll = true;
    mFullRectDirty = true;
}

void QXList::itemResized(QXCheckBox*)
{
    mFullRectDirty = true;
}

QXCheckBox* QXList::getItem(int index) const
{
    return mItems.at(index);
}

int QXList::findItemIndex(const QXCheckBox* item) const
{
    return mItems.indexOf(item);
}

QXCheckBox* QXList::getSelectItem() const
{
    return mItems.firstSelected();
}

int QXList::getSelectItemIndex() const
{
    int index = -1;
    mItems.firstSelected(&index);
    return index;
}

void QXList::selectOnly(QXCheckBox* chosen)
{
    // setSelected(false) changes nothing on an item that holds no selection,
    // so the walk of every item reaches only those that do, and the chosen
    // one, in the same order. A CHANGE listener may change the list: the
    // items are taken first and each is reached only while it lives.
    const int chosenAt = mItems.indexOf(chosen);
    std::vector<QXWeakRef<QXCheckBox>> reached;
    bool chosenPlaced = chosenAt < 0;
    for (const auto& [index, item] : mItems.selectionHolders()) {
        if (!chosenPlaced && chosenAt <= index) {
            if (chosenAt < index)
                reached.emplace_back(chosen);
            chosenPlaced = true;
        }
        reached.emplace_back(item);
    }
    if (!chosenPlaced)
        reached.emplace_back(chosen);
    QXWeakRef<QXList> self(this);
    for (const auto& weak : reached) {
        if (QXCheckBox* each = weak.get())
            each->setSelected(each == chosen);
        if (!self)
            return;
    }
}

void QXList::setSelectItem(QXCheckBox* item)
{
    // An item not in the list deselects all.
    selectOnly(mItems.contains(item) ? item : nullptr);
}

void QXList::setSelectItemIndex(int index)
{
    // An index out of range deselects all.
    selectOnly(mItems.at(index));
}

void QXList::listenItem(QXCheckBox* item, bool add)
{
    const QXFunction onChange = QXFunction::fromMethod(this, &QXList::onItemChange);
    const QXFunction onResize = QXFunction::fromMethod(this, &QXList::onItemResize);
    if (add) {
        item->addEventListener(QXUIEvent::CHANGE, onChange);
        item->addEventListener(QXEvent::RESIZE, onResize);
    } else {
        item->removeEventListener(QXUIEvent::CHANGE, onChange);
        item->removeEventListener(QXEvent::RESIZE, onResize);
    }
}

void QXList::addItem(QXCheckBox* item, int index)
{
    if (!item || mItems.contains(item))
        return;
    // An item the content refuses (one holding the list) is not taken either:
    // the list would place its own ancestor.
    QXComponent* content = mContent.get();
    QXComponent* holder = holderOf(item);
    if (content && content->addChild(item, -1) < 0)
        return;
    if (!releaseHeldItem(holder, item, this))
        return;
    mItems.insert(index >= 0 && index < numItems() ? index : numItems(), item);
    item->setGroupID(1);
    listenItem(item, true);
    mShowAll = true;
    if (content)
        mFullRectDirty = true;
}

QXComponent* QXList::holderOf(QXCheckBox* item)
{
    QXDisplayContainer* parent = item->getParent();
    if (!parent)
        return nullptr;
    if (auto* tree = dynamic_cast<QXListItem*>(parent))
        return tree->holdsItem(item) ? tree : nullptr;
    auto* list = dynamic_cast<QXList*>(parent->getParent());
    if (list && list->getContent() == parent && list->mItems.contains(item))
        return list;
    return nullptr;
}

bool QXList::releaseHeldItem(QXComponent* holder, QXCheckBox* item, QXComponent* taker)
{
    if (!holder || holder == taker)
        return true;
    QXWeakRef<QXCheckBox> keptItem(item);
    QXWeakRef<QXComponent> keptTaker(taker);
    if (auto* tree = dynamic_cast<QXListItem*>(holder))
        tree->removeItem(item);
    else if (auto* list = dynamic_cast<QXList*>(holder))
        list->removeItem(item);
    return keptItem && keptTaker;
}

QXList::~QXList()
{
    // Rows that outlive the list are drawn again wherever they end up.
    mItems.forEachInTree([](int, QXCheckBox* item) { item->culled = false; });
}

void QXList::detachItem(QXCheckBox* item, bool disposeIt)
{
    listenItem(item, false);
    // Left out of drawing only by this list's window; its visibility is the
    // script's and stays as it is.
    item->culled = false;
    mShowAll = true;
    if (QXComponent* content = mContent.get()) {
        content->removeChild(item, disposeIt);
        mFullRectDirty = true;
    }
}

void QXList::removeItem(QXCheckBox* item, int index, bool disposeIt)
{
    // Without an item, an index out of range (the default -1 among them)
    // names the last item.
    int at = -1;
    if (item)
        at = findItemIndex(item);
    else if (index == std::numeric_limits<int>::min())
        // A script's NaN names no item at all (ScriptIndex): nothing goes.
        return;
    else if (index >= 0 && index < numItems())
        at = index;
    else
        at = numItems() - 1;
    if (at < 0)
        return;
    QXCheckBox* gone = mItems.at(at);
    mItems.erase(at);
    detachItem(gone, disposeIt);
}

void QXList::removeAllItems(bool disposeIt)
{
    // Each detach may reach a dispose that deletes a later item: the items
    // are held weakly while the walk goes.
    const std::vector<QXCheckBox*> taken = mItems.takeAll();
    std::vector<QXWeakRef<QXCheckBox>> items(taken.begin(), taken.end());
    QXWeakRef<QXList> self(this);
    for (auto& weak : items) {
        if (QXCheckBox* item = weak.get())
            detachItem(item, disposeIt);
        if (!self)
            return;
    }
}

void QXList::setLockItemX(int count)
{
    mLockItemX = count;
    mFullRectDirty = true;
    if (++mLockRound == 0)
        mLockRound = 1;
}

void QXList::setLockItemY(int count)
{
    mLockItemY = count;
    mFullRectDirty = true;
}

void QXList::onItemChange(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    if (!event)
        return;
    auto* item = dynamic_cast<QXCheckBox*>(static_cast<QXObject*>(event->target));
    if (!item || !item->isSelected())
        return;
    event->currentTarget = this;
    dispatch(event);
}

void QXList::onItemResize(void*)
{
    mFullRectDirty = true;
}

void QXList::updateContentFullRect()
{
    const int w = wholePart(mContentRect.width);
    int y = 0;
    mItems.forEach([&y, w](int, QXCheckBox* item) {
        item->setPositionX(0.0f);
        item->setPositionY(static_cast<float>(y));
        item->setWidth(static_cast<float>(w));
        y = wholePart(static_cast<float>(y) + item->getHeight());
    });
    mShowAll = true;
    QXView::updateContentFullRect();
}

void QXList::prepareRender()
{
    QXWeakRef<QXList> self(this);
    QXComponent::prepareRender();
    if (!self)
        return;
    // Before the list's own pending layout, so a row outside the window that
    // changed its size is stacked in this same frame.
    layOutCulledRows();
    if (!self)
        return;
    updateContentAreaImpl();
}

void QXList::layOutRow(QXCheckBox* row)
{
    // A tree row's own children are rows too: theirs first, as a drawn row
    // would lay them out before its RESIZE climbs. Only children the row
    // still holds are followed, so the display tree's refusal of loops
    // bounds the walk.
    if (auto* tree = dynamic_cast<QXListItem*>(row)) {
        QXWeakRef<QXListItem> keep(tree);
        for (int i = 0; i < tree->numItems(); ++i) {
            QXCheckBox* child = tree->getItem(i);
            if (child && child->visible && child->parent == tree)
                layOutRow(child);
            if (!keep)
                return;
        }
    }
    row->prepareRender();
}

void QXList::layOutCulledRows()
{
    // The content never prepares a row it leaves out of the drawing, but a
    // row's layout decides the list's: a new size announces RESIZE, which
    // restacks the list and moves its scroll range. Cheap for rows with
    // nothing pending.
    QXWeakRef<QXList> self(this);
    // A RESIZE listener may change the list: the cursor takes up the walk at
    // the next index then.
    for (QXItemSequence::Cursor cursor(mItems, 0); QXCheckBox* row = cursor.item(); cursor.advance()) {
        if (!row->culled || !row->visible || row->parent != mContent.get())
            continue;
        layOutRow(row);
        if (!self)
            return;
    }
}

void QXList::onContentScrolled()
{
    // The rows in the window first: only they (and the locked rows) follow
    // the scroll's locks.
    showRows();
    lockPass();
}

namespace {

// Pressed or under the pointer, the row or anything in it: the mouse routing
// still owes it a release or a MOUSE_OUT.
bool isEngaged(QXDisplayObject* object)
{
    if (auto* component = dynamic_cast<QXComponent*>(object))
        if (component->isPressed() || component->isOver())
            return true;
    if (auto* container = dynamic_cast<QXDisplayContainer*>(object))
        for (QXDisplayObject* child : container->children)
            if (isEngaged(child))
                return true;
    return false;
}

}  // namespace

void QXList::setRowShown(QXCheckBox* item, int index, bool shown)
{
    // Only rows in the content are this list's to draw or leave out.
    const bool drawn = shown || index < mLockItemY || item->parent != mContent.get();
    if (drawn || item->culled) {
        // A row coming into view takes the locks where the scroll stands.
        if (drawn && item->culled && (mLockItemX > 0 || mLockItemY > 0) && mContent)
            lockCells(item);
        item->culled = !drawn;
        return;
    }
    // Drawn rows are routed the mouse; one leaving the window while pressed
    // or under the pointer stays drawn (the window clips it away) until the
    // routing has released it, so no row is left pressed or hovered.
    if (isEngaged(item)) {
        const bool known = std::any_of(mKeptRows.begin(), mKeptRows.end(),
                                       [item](const QXWeakRef<QXCheckBox>& kept) { return kept.get() == item; });
        if (!known)
            mKeptRows.emplace_back(item);
        return;
    }
    item->culled = true;
}

void QXList::recheckKeptRows()
{
    std::vector<QXWeakRef<QXCheckBox>> kept;
    kept.swap(mKeptRows);
    for (const auto& weak : kept) {
        QXCheckBox* item = weak.get();
        const int index = findItemIndex(item);
        if (index < 0 || (index >= mShownBegin && index < mShownEnd))
            continue;
        setRowShown(item, index, false);
    }
}

void QXList::showRows()
{
    QXComponent* content = mContent.get();
    if (!content)
        return;
    // The window in content coordinates; rows are stacked in list order, so
    // both their tops and their bottoms rise with the index.
    const float top = mContentRect.y - content->y;
    const float bottom = top + mContentRect.height;
    auto rowTop = [this](int i) { return mItems.at(i)->y; };
    auto rowBottom = [this](int i) {
        QXCheckBox* item = mItems.at(i);
        return item->y + item->getHeight();
    };
    const int count = numItems();
    // Locked rows stand at the window's top whatever the scroll: always
    // shown, and left out of the search (their places are not in order).
    int first = std::clamp(mLockItemY, 0, count);
    for (int lo = first, hi = count; lo < hi;) {
        const int mid = lo + (hi - lo) / 2;
        if (rowBottom(mid) <= top)
            lo = first = mid + 1;
        else
            hi = mid;
    }
    int end = first;
    for (int lo = first, hi = count; lo < hi;) {
        const int mid = lo + (hi - lo) / 2;
        if (rowTop(mid) < bottom)
            lo = end = mid + 1;
        else
            hi = mid;
    }
    if (mShowAll) {
        mItems.forEach([&](int i, QXCheckBox* item) { setRowShown(item, i, i >= first && i < end); });
        mShowAll = false;
    } else {
        const int oldBegin = std::min(mShownBegin, count);
        const int oldEnd = std::min(mShownEnd, count);
        for (QXItemSequence::Cursor row(mItems, oldBegin); row.index() < oldEnd; row.advance())
            if (row.index() < first || row.index() >= end)
                setRowShown(row.item(), row.index(), false);
        for (QXItemSequence::Cursor row(mItems, first); row.index() < end; row.advance())
            if (row.index() < oldBegin || row.index() >= oldEnd)
                setRowShown(row.item(), row.index(), true);
    }
    mShownBegin = first;
    mShownEnd = end;
    recheckKeptRows();
}

void QXList::lockPass()
{
    if (mLockItemX <= 0 && mLockItemY <= 0)
        return;
    QXComponent* content = mContent.get();
    if (!content)
        return;
    const QXRectangle& window = mContentRect;
    const QXRectangle& full = mContentFullRect;
    // Only what is drawn follows a scroll step: the locked rows and the rows
    // in the window (a row coming into view later takes the locks then, in
    // setRowShown), so a step costs the rows shown, not the list.
    const int locked = std::min(mLockItemY, numItems());
    int sumY = 0;
    for (QXItemSequence::Cursor row(mItems, 0); row.index() < locked; row.advance()) {
        QXCheckBox* item = row.item();
        if (!item)
            break;
        item->setPositionY(window.y - full.y - content->y + static_cast<float>(sumY));
        item->setZOrder(row.index() + 1);
        sumY = wholePart(static_cast<float>(sumY) + item->getHeight());
        lockCells(item);
    }
    const int end = std::min(mShownEnd, numItems());
    for (QXItemSequence::Cursor row(mItems, std::max(mShownBegin, locked)); row.index() < end; row.advance())
        if (QXCheckBox* item = row.item())
            lockCells(item);
    // Rows kept drawn while the mouse routing still owes them a release.
    for (const auto& kept : mKeptRows)
        if (QXCheckBox* item = kept.get())
            lockCells(item);
}

void QXList::lockCells(QXCheckBox* item)
{
    QXComponent* content = mContent.get();
    if (!content)
        return;
    const QXRectangle& window = mContentRect;
    const QXRectangle& full = mContentFullRect;
    item->setPositionX(0.0f);
    int sumX = 0;
    const bool marked = mItems.markOf(item) == mLockRound;
    for (std::size_t j = 0; j < item->children.size(); ++j) {
        QXDisplayObject* cell = item->children[j];
        const bool lockedCell = marked ? cell->getZOrder() > 0 : static_cast<int>(j) < mLockItemX;
        if (!lockedCell)
            continue;
        cell->setPositionX(window.x - full.x - content->x + static_cast<float>(sumX));
        if (!marked)
            cell->setZOrder(static_cast<int>(j) + 1);
        sumX = wholePart(static_cast<float>(sumX) + cell->getWidth());
    }
    mItems.setMark(item, mLockRound);
}
