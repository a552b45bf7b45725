#pragma once

#include <vector>

#include "ui/QXComponent.h"

struct QXItemSlot;

// A component with a selected flag. Alone it toggles on every click; with a
// non-zero group number it is a radio button among its siblings: selecting
// it deselects every other box of the group under the same parent. A
// selected box always shows its pressed skin.
class QXCheckBox : public QXComponent {
    QX_DECLARE_TYPE(QXCheckBox)
public:
    QXCheckBox() = default;
    // Leaves the lists and tree items holding it as a row.
    ~QXCheckBox() override;

    void detachForDelete() override;

    void applyStateSkin(int state) override;
    void saveXML(QXXML* xml) override;
    bool copyFrom(QXComponent* other) override;
    bool initWithXML(QXXML* xml) override;
    // Toggles (or joins the group selection), then passes the click on:
    // the CHANGE events of a click come before its CLICK.
    void onClick(QXMouseEvent* event, const QXPoint& point) override;
    // Dispatches CHANGE when the flag changes.
    virtual void setSelected(bool on);

    bool isSelected() const { return mSelected; }
    // Whether setSelected(false) would change anything: the box is selected,
    // or (a tree item) a child below it is, or (a combo) it closes anyway.
    virtual bool holdsSelection() const { return mSelected; }
    int getGroupID() const { return mGroupID; }
    void setGroupID(int group) { mGroupID = group; }
    // Deselects the selected siblings of the group, then sets this box; does
    // nothing at all for group 0 or without a parent.
    void setGroupSelected(bool on);

protected:
    bool mSelected = false;
    int mGroupID = 0;

private:
    friend class QXItemSequence;
    // The places this box holds as a row of a list or a tree item.
    std::vector<QXItemSlot*> mSlots;
};
