#pragma once

#include "core/QXRankedList.h"
#include "ui/QXComponent.h"

class QXCheckBox;

// A tabbed panel: tab buttons (check boxes of one radio group) hang outside
// one edge, in a child container "btns"; contents fill the content rectangle
// in a child container "conts", and only the selected one is visible.
class QXTab : public QXComponent {
    QX_DECLARE_TYPE(QXTab)
public:
    static constexpr int DIRECTION_TOP = 0;
    static constexpr int DIRECTION_LEFT = 1;
    static constexpr int DIRECTION_BOTTOM = 2;
    static constexpr int DIRECTION_RIGHT = 3;

    QXTab() = default;
    // Its buttons and pages stop counting it among their tabs.
    ~QXTab() override;

    void prepareRender() override;
    void updateContentArea() override { mLayoutDirty = true; }
    void checkChildComps() override;
    void saveXML(QXXML* xml) override;
    bool initWithEmpty() override;
    bool copyFrom(QXComponent* other) override;
    bool initWithXML(QXXML* xml) override;

    QXComponent* getBtns() const { return mBtns.get(); }
    QXComponent* getConts() const { return mConts.get(); }
    void setBtns(QXComponent* container);
    void setConts(QXComponent* container);
    int getDirection() const { return mDirection; }
    void setDirection(int value) { mDirection = value; }
    int getBtnSpace() const { return mBtnSpace; }
    void setBtnSpace(int value) { mBtnSpace = value; }
    bool isBtnInverse() const { return mBtnInverse; }
    void setBtnInverse(bool value) { mBtnInverse = value; }
    int getSelectIndex() const { return mSelectIndex; }
    void setSelectIndex(int index, bool force = false);

    // A button or page deleted while the tab lists it leaves the list as
    // removeTabBtn and removeTabCont would take it out: the later ones move
    // up and the selected index stays.
    int getTabBtnCnt() const;
    int getTabContCnt() const;
    QXCheckBox* getTabBtn(int index) const;
    QXComponent* getTabCont(int index) const;
    void addTabBtn(QXCheckBox* button, int index = -1);
    void removeTabBtn(QXCheckBox* button, int index = -1);
    void addTabCont(QXComponent* content, int index = -1);
    void removeTabCont(QXComponent* content, int index = -1);
    // Places the buttons and the contents now.
    void layoutTabs();

    // Listener targets (arg: the event).
    void onButtonChange(void* event);
    void onButtonResize(void* event);

private:
    friend class QXComponent;
    // A listed button or page is being deleted: it leaves both lists.
    void partGone(QXComponent* part);
    // Lists part at index (past the end appends) and marks it as listed here.
    void list(QXRankedList<QXComponent>& parts, QXComponent* part, int index);
    // Takes part out of parts and its mark with it; false when not listed.
    bool unlist(QXRankedList<QXComponent>& parts, QXComponent* part);
    void unlistAll(QXRankedList<QXComponent>& parts);
    int findButton(const QXCheckBox* button) const;
    int findContent(const QXComponent* content) const;
    // A button or page has one tab: the other tab whose records hold it,
    // found before the part moves, lets it go once this one has taken it.
    QXTab* tabHolding(QXComponent* part) const;
    static void releaseFromTab(QXTab* holder, QXComponent* part, QXComponent* container);
    // Steps after the button's own selection: contents, index, CHANGE.
    void applySelection(int index);
    // The buttons along the edge of the direction, then their container.
    void placeButtons(QXComponent* btns, bool horizontal);

    QXWeakRef<QXComponent> mBtns;
    QXWeakRef<QXComponent> mConts;
    // Not owned: a script may delete any of them, and each one deleted
    // leaves the lists as it goes (partGone), so that what reads them never
    // meets a dead entry nor has to look for one. The buttons are check
    // boxes (addTabBtn takes nothing else).
    QXRankedList<QXComponent> mTabBtns;
    QXRankedList<QXComponent> mTabConts;
    int mDirection = DIRECTION_TOP;
    int mBtnSpace = 10;
    bool mBtnInverse = false;
    bool mLayoutDirty = false;
    int mSelectIndex = -1;
};
