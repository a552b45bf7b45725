#pragma once

#include <vector>

#include "ui/QXCheckBox.h"
#include "ui/QXItemSequence.h"

// A check box that holds child items below its own row and shows or hides
// them with a small check box, the sign: a tree when items are put into a
// list and into each other. Its height counts the children while expanded;
// height changes climb the tree as RESIZE.
class QXListItem : public QXCheckBox, private QXItemSequence::Holder {
    QX_DECLARE_TYPE(QXListItem)
public:
    QXListItem() = default;

    // The own row, plus the children's full heights while expanded.
    float getHeight() override;
    void prepareRender() override;
    void updateContentArea() override;
    void checkChildComps() override;
    bool initWithEmpty() override;
    // A click inside the sign belongs to the sign.
    void onClick(QXMouseEvent* event, const QXPoint& point) override;
    // Deselecting also deselects the selected child.
    void setSelected(bool on) override;
    bool holdsSelection() const override { return mSelected || mItems.anySelected(); }

    QXCheckBox* getSign() const { return mSign.get(); }
    void setSign(QXCheckBox* sign);
    bool isExpanded() const { return mExpanded; }
    void setExpanded(bool on);
    // Child items deleted by a script leave at once: the count and the
    // indices close up over them. Each member costs the log of the count.
    int numItems() const { return mItems.size(); }
    QXCheckBox* getItem(int index) const { return mItems.at(index); }
    bool holdsItem(const QXCheckBox* item) const { return mItems.contains(item); }
    void addItem(QXCheckBox* item, int index = -1);
    // By item, or by index when item is null; out of range does nothing.
    void removeItem(QXCheckBox* item, int index = -1);
    void removeAllItems();

    // Listener targets (arg: the event).
    void onSignChange(void* event);
    void onChildChange(void* event);
    void onChildResize(void* event);

private:
    void itemGone(int index) override;
    void itemSelectionChanged(QXCheckBox* item) override;
    void itemResized(QXCheckBox* item) override;

    void applyExpansion();
    void listenChild(QXCheckBox* item, bool add);

    QXWeakRef<QXCheckBox> mSign;
    bool mExpanded = false;
    QXItemSequence mItems{this};
    bool mSignDirty = false;
    bool mChildDirty = false;
    // Guards against a loop of items (see getHeight and onChildResize).
    bool mMeasuring = false;
    bool mPassingResize = false;
    bool mPassingHeight = false;
};
