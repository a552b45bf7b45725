#pragma once

#include <vector>

#include "ui/QXItemSequence.h"
#include "ui/QXView.h"

class QXCheckBox;

// A scroll view whose content holds check boxes stacked top to bottom at the
// window's width, one radio group, with the list announcing a new selection
// as its own CHANGE. Leading rows and leading cells of every row can be
// locked to the window's top and left edges while the rest scrolls.
//
// The list draws only the rows that meet its window (and the locked ones):
// the others are culled, so a frame draws the rows in the window, not the
// item count. A scroll finds the new range by binary search and changes only
// the rows that enter or leave it. Culling is not visibility: a row the
// script hides stays hidden, and a row leaving the list is drawn again. Nor
// is it leaving the layout: culled rows are still laid out every frame, so
// one that changes its size outside the window restacks the list.
class QXList : public QXView, private QXItemSequence::Holder {
    QX_DECLARE_TYPE(QXList)
public:
    QXList() = default;
    ~QXList() override;

    // Lays out the culled rows, then the view's pending layout.
    void prepareRender() override;
    void onContentScrolled() override;
    void updateContentFullRect() override;

    // Items deleted by a script leave the list at once, as removeItem takes
    // them: the count, the indices and the stacking close up over them.
    // Every member below costs the log of the count at most, in every form;
    // setSelectItem and setSelectItemIndex reach only the items whose
    // selection they change.
    int numItems() const { return mItems.size(); }
    // Null when the index is out of range.
    QXCheckBox* getItem(int index) const;
    int findItemIndex(const QXCheckBox* item) const;
    QXCheckBox* getSelectItem() const;
    int getSelectItemIndex() const;
    void setSelectItem(QXCheckBox* item);
    void setSelectItemIndex(int index);
    void addItem(QXCheckBox* item, int index = -1);
    // By item (nothing when it is not in the list), or by index when item is
    // null: an index out of range removes the last item.
    void removeItem(QXCheckBox* item, int index = -1, bool disposeIt = false);
    void removeAllItems(bool disposeIt = false);
    // An item has one holder: the list whose content or the tree item whose
    // children it is among (found through its parent), null for none.
    static QXComponent* holderOf(QXCheckBox* item);
    // The holder lets go of an item the taker took. False when a listener of
    // the holder's RESIZE deleted the item or the taker meanwhile.
    static bool releaseHeldItem(QXComponent* holder, QXCheckBox* item, QXComponent* taker);
    // The rows shown at the last scroll: [first, end).
    int getShownFirst() const { return mShownBegin; }
    int getShownEnd() const { return mShownEnd; }
    int getLockItemX() const { return mLockItemX; }
    int getLockItemY() const { return mLockItemY; }
    void setLockItemX(int count);
    void setLockItemY(int count);

    // Listener targets (arg: the event).
    void onItemChange(void* event);
    void onItemResize(void* event);

private:
    void itemGone(int index) override;
    void itemSelectionChanged(QXCheckBox*) override {}
    void itemResized(QXCheckBox*) override;

    void listenItem(QXCheckBox* item, bool add);
    void layOutRow(QXCheckBox* row);
    void layOutCulledRows();
    void detachItem(QXCheckBox* item, bool disposeIt);
    // Every item, in order, gets setSelected(item == chosen); only those it
    // changes are reached.
    void selectOnly(QXCheckBox* chosen);
    void lockPass();
    // The row at x 0 and its locked cells at the window's left edge; the
    // first time in a lock round, the cells locked are the first
    // mLockItemX, and are marked (a z order) as the row's locked cells.
    void lockCells(QXCheckBox* item);
    void showRows();
    void setRowShown(QXCheckBox* item, int index, bool shown);
    void recheckKeptRows();

    QXItemSequence mItems{this};
    int mLockItemX = 0;
    int mLockItemY = 0;
    // The rows marked in this round carry it (QXItemSequence::setMark);
    // a new cell count starts a new round.
    std::uint32_t mLockRound = 1;
    int mShownBegin = 0;
    int mShownEnd = 0;
    // The rows were restacked or changed: every row is drawn or culled anew.
    bool mShowAll = true;
    // Rows outside the window still drawn until the mouse lets go of them.
    std::vector<QXWeakRef<QXCheckBox>> mKeptRows;
};
