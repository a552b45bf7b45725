#pragma once

#include "ui/QXCheckBox.h"

class QXDisplayContainer;
class QXList;

// A check box that owns a drop-down list. Selecting it opens the list just
// below it, in the enclosing layout (or the UI root) so it draws above the
// surrounding window; picking an item takes the item's title and closes the
// list; a press anywhere else closes it too. Closed, the list is a hidden
// child of the combo.
class QXCombo : public QXCheckBox {
    QX_DECLARE_TYPE(QXCombo)
public:
    QXCombo() = default;

    // Closes an open list first: the stage listener goes and the list comes
    // back, so nothing outlives the combo.
    void dispose() override;
    void prepareRender() override;
    void updateContentArea() override { mListDirty = true; }
    void checkChildComps() override;
    bool initWithEmpty() override;
    // Opens or closes the list, also when the flag does not change.
    void setSelected(bool on) override;

    QXList* getList() const { return mList.get(); }
    void setList(QXList* list);
    // Selects the list's item and takes its title, without CHANGE_TXT.
    void setSelectItemIndex(int index);
    bool isOpen() const;

    // Listener targets (arg: the event).
    void onStagePress(void* event);
    void onListRelease(void* event);

private:
    // The position relative to the host (the nearest QXLayout ancestor, else
    // the UI root); null host when neither is an ancestor.
    QXDisplayContainer* windowPosition(QXPoint* out);
    // The position relative to the UI root, in stage coordinates.
    QXPoint rootPosition();
    // The stage's MOUSE_DOWN listener of an open list, added or removed.
    void listenToStage();
    void stopListeningToStage();

    QXWeakRef<QXList> mList;
    bool mListDirty = false;
    // The last change this combo queued on the stage was an addition.
    bool mStageListening = false;
};
