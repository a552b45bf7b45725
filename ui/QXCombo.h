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
    // A combo deleted while open (by a script's delete, the collector or an
    // owner) puts its list away and stops listening, as dispose does, but
    // announces nothing: nothing is dispatched on an object being deleted.
    // The list itself stays, as any child of a deleted container does.
    ~QXCombo() override;

    // Closes an open list first: the stage listeners go and the list comes
    // back, so nothing outlives the combo.
    void dispose() override;
    void detachForDelete() override;
    void prepareRender() override;
    void updateContentArea() override { mListDirty = true; }
    void checkChildComps() override;
    bool initWithEmpty() override;
    // Opens or closes the list, also when the flag does not change.
    void setSelected(bool on) override;
    // With a list, a deselection puts it away even while closed.
    bool holdsSelection() const override { return mSelected || mList; }

    QXList* getList() const { return mList.get(); }
    void setList(QXList* list);
    // Selects the list's item and takes its title, without CHANGE_TXT.
    void setSelectItemIndex(int index);
    bool isOpen() const;

    // Listener targets (arg: the event).
    void onStagePress(void* event);
    void onListRelease(void* event);
    // While open, each frame: a combo that has left the tree it opened in
    // (its parent removed it, or was deleted) closes.
    void onStageFrame(void* event);

private:
    // The position relative to the host (the nearest QXLayout ancestor, else
    // the UI root); null host when neither is an ancestor.
    QXDisplayContainer* windowPosition(QXPoint* out);
    // The position relative to the UI root, in stage coordinates.
    QXPoint rootPosition();
    // The stage's listeners of an open list (MOUSE_DOWN and ENTER_FRAME),
    // added or removed.
    void listenToStage();
    void stopListeningToStage();
    // Hides the list and brings it home from wherever it was opened; the
    // stage listeners go in every case. Without a parent a list at home is
    // left as it is.
    void closeList();
    // The combo is going: an open list leaves its host hidden, and neither
    // the stage nor the list keeps a listener of the combo.
    void letListGo();

    QXWeakRef<QXList> mList;
    bool mListDirty = false;
    // The last change this combo queued on the stage was an addition.
    bool mStageListening = false;
};
