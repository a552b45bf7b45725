#include "ui/QXCombo.h"

#include "core/QXEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXUIEvent.h"
#include "display/QXStage.h"
#include "ui/QXItemSequence.h"
#include "ui/QXLayout.h"
#include "ui/QXList.h"
#include "ui/QXScroll.h"
#include "ui/QXUIManager.h"

QX_DEFINE_TYPE(QXCombo, QXCheckBox)

QXCombo::~QXCombo()
{
    letListGo();
}

void QXCombo::detachForDelete()
{
    letListGo();
    QXCheckBox::detachForDelete();
}

void QXCombo::dispose()
{
    if (mSelected && mList) {
        QXWeakRef<QXCombo> self(this);
        setSelected(false);
        if (!self)
            return;
    }
    // A list left with a host comes home to be disposed with us.
    closeList();
    QXCheckBox::dispose();
}

void QXCombo::closeList()
{
    stopListeningToStage();
    QXList* list = mList.get();
    if (!list || (!parent && list->getParent() == this))
        return;
    list->setVisible(false);
    // Home may refuse it (a tree deeper than the bound below the combo):
    // then it leaves the host at least.
    if (addChild(list, -1) < 0)
        list->removeFromParent(false);
}

void QXCombo::letListGo()
{
    stopListeningToStage();
    QXList* list = mList.get();
    mList.reset();
    if (!list)
        return;
    list->removeEventListener(QXMouseEvent::MOUSE_UP, QXFunction::fromMethod(this, &QXCombo::onListRelease));
    if (list->getParent() != this) {
        list->setVisible(false);
        list->removeFromParent(false);
    }
}

void QXCombo::setList(QXList* list)
{
    if (list == mList.get())
        return;
    // A combo owns its list: a closed combo that holds it (as its child)
    // lets it go first.
    if (auto* other = list ? dynamic_cast<QXCombo*>(list->getParent()) : nullptr; other && other->getList() == list)
        other->setList(nullptr);
    const QXFunction onRelease = QXFunction::fromMethod(this, &QXCombo::onListRelease);
    if (QXList* old = mList.get()) {
        old->setTouchable(true);
        old->setVisible(true);
        old->removeEventListener(QXMouseEvent::MOUSE_UP, onRelease);
    }
    mList = list;
    if (list) {
        list->setTouchable(true);
        list->setVisible(mSelected);
        list->addEventListener(QXMouseEvent::MOUSE_UP, onRelease);
    }
    mListDirty = true;
    // A list that holds this combo as a row reaches it on a deselection now.
    QXItemSequence::refresh(this);
}

bool QXCombo::isOpen() const
{
    QXList* list = mList.get();
    return list && list->isVisible() && list->getParent() != this;
}

void QXCombo::setSelectItemIndex(int index)
{
    QXList* list = mList.get();
    if (!list)
        return;
    QXWeakRef<QXCombo> self(this);
    list->setSelectItemIndex(index);
    if (!self || !mList)
        return;
    if (QXCheckBox* item = mList->getSelectItem())
        setTitleText(item->getTitleText());
}

QXDisplayContainer* QXCombo::windowPosition(QXPoint* out)
{
    QXDisplayContainer* uiRoot = QXUIManager::getRoot();
    QXPoint position(x, y);
    for (QXDisplayContainer* ancestor = parent; ancestor; ancestor = ancestor->parent) {
        const bool layout = ancestor->getType() == &QXLayout::sType;
        if (layout || ancestor == uiRoot) {
            *out = position;
            return ancestor;
        }
        position.x += ancestor->x;
        position.y += ancestor->y;
    }
    return nullptr;
}

QXPoint QXCombo::rootPosition()
{
    QXDisplayContainer* uiRoot = QXUIManager::getRoot();
    QXPoint position(x, y);
    for (QXDisplayContainer* ancestor = parent; ancestor && ancestor != uiRoot; ancestor = ancestor->parent) {
        position.x += ancestor->x;
        position.y += ancestor->y;
    }
    return position;
}

void QXCombo::setSelected(bool on)
{
    QXWeakRef<QXCombo> self(this);
    QXCheckBox::setSelected(on);
    if (!self)
        return;
    // Closing needs no parent: a combo that lost its parent while open
    // still takes its list back from the host.
    if (!on) {
        closeList();
        return;
    }
    QXList* list = mList.get();
    if (!list || !parent)
        return;
    QXPoint position;
    QXDisplayContainer* host = windowPosition(&position);
    // Without a host there is nowhere to open to: the list stays closed.
    if (!host)
        return;
    list->setPositionX(position.x);
    list->setPositionY(position.y + getHeight());
    list->setWidth(getWidth());
    list->setVisible(true);
    host->addChild(list, -1);
    listenToStage();
}

void QXCombo::listenToStage()
{
    QXStage* stage = QXStage::instance();
    if (!stage)
        return;
    const QXFunction onPress = QXFunction::fromMethod(this, &QXCombo::onStagePress);
    // The stage applies listener changes at the next tick, so what it holds
    // now may be about to go: a close since the last tick queued the removal
    // of the listener it shows. Only a listener this combo asked for last,
    // and that is not known gone, is left alone; a second addition is
    // harmless (the stage adds a listener once).
    if (mStageListening && stage->findListener(QXMouseEvent::MOUSE_DOWN, onPress) >= 0)
        return;
    stage->addEventListener(QXMouseEvent::MOUSE_DOWN, onPress);
    stage->addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromMethod(this, &QXCombo::onStageFrame));
    mStageListening = true;
}

void QXCombo::stopListeningToStage()
{
    mStageListening = false;
    if (QXStage* stage = QXStage::instance()) {
        stage->removeEventListener(QXMouseEvent::MOUSE_DOWN, QXFunction::fromMethod(this, &QXCombo::onStagePress));
        stage->removeEventListener(QXEvent::ENTER_FRAME, QXFunction::fromMethod(this, &QXCombo::onStageFrame));
    }
}

void QXCombo::onStageFrame(void*)
{
    if (!mSelected || !isOpen())
        return;
    // The walk up stops at the first container without a parent: a deleted
    // ancestor has left its own parent already.
    QXPoint position;
    QXDisplayContainer* host = windowPosition(&position);
    if (!host || host->isDying() || host != mList->getParent())
        setSelected(false);
}

void QXCombo::onStagePress(void* arg)
{
    auto* event = static_cast<QXMouseEvent*>(arg);
    if (!event || !mSelected)
        return;
    const QXPoint at = rootPosition();
    const float sx = static_cast<float>(event->stageX);
    const float sy = static_cast<float>(event->stageY);
    const float w = getWidth();
    const float h = getHeight();
    if (sx >= at.x && sy >= at.y && sx < at.x + w && sy < at.y + h)
        return;
    QXList* list = mList.get();
    if (list && list->isVisible() && sx >= at.x && sy >= at.y + h && sx < at.x + list->getWidth() &&
        sy < at.y + h + list->getHeight())
        return;
    setSelected(false);
}

void QXCombo::onListRelease(void* arg)
{
    auto* event = static_cast<QXMouseEvent*>(arg);
    QXList* list = mList.get();
    if (!event || !list)
        return;
    const QXPoint& p = event->localPos;
    for (QXScroll* bar : {list->getVScroll(), list->getHScroll()}) {
        if (bar && p.x >= bar->x && p.y >= bar->y && p.x <= bar->x + bar->getWidth() &&
            p.y <= bar->y + bar->getHeight())
            return;
    }
    QXWeakRef<QXCombo> self(this);
    if (QXCheckBox* item = list->getSelectItem()) {
        const std::string title = item->getTitleText();
        if (title != getTitleText()) {
            setTitleText(title);
            QXEvent event(this, QXUIEvent::CHANGE_TXT);
            dispatch(&event);
            if (!self)
                return;
        }
    }
    if (QXList* still = mList.get())
        still->setSelectItemIndex(-1);
    if (self)
        setSelected(false);
}

void QXCombo::checkChildComps()
{
    setList(dynamic_cast<QXList*>(getChild("list")));
}

bool QXCombo::initWithEmpty()
{
    bool whole = true;
    if (QXList* list = QXList::createObj()) {
        list->setName("list");
        whole = list->initWithEmpty();
        whole = addPart(this, list) && whole;
    }
    checkChildComps();
    return whole;
}

void QXCombo::prepareRender()
{
    // A RESIZE listener of the base's layout may delete the combo.
    QXWeakRef<QXCombo> self(this);
    QXCheckBox::prepareRender();
    if (!self)
        return;
    QXList* list = mList.get();
    if (!list)
        return;
    if (mListDirty && list->isVisible()) {
        list->setPositionX(x);
        list->setPositionY(y + getHeight());
        list->setWidth(getWidth());
    }
    mListDirty = false;
}
