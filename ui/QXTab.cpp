/*
 * Runs a tabbed panel that pairs buttons and contents purely by position: the button at index i
 * goes with the content at index i. A button's CHANGE or a call to setSelectIndex ends in
 * applySelection, which switches visibility, stores the index and dispatches the tab's own CHANGE.
 * Each listed part carries a back-pointer to the tab in mListingTabs, so list entry and mark must
 * come and go together. Changes to parts or sizes just set mLayoutDirty, and prepareRender places
 * everything later. Listeners may delete the tab, so a weak reference guards work that follows a
 * dispatch.
 */
#include "ui/QXTab.h"

#include <algorithm>

#include "core/QXEvent.h"
#include "core/QXUIEvent.h"
#include "core/QXXML.h"
#include "core/ScriptNumber.h"
#include "ui/QXAlignType.h"
#include "ui/QXCheckBox.h"

QX_DEFINE_TYPE(QXTab, QXComponent)

QXTab::~QXTab()
{
    // The parts can outlive the tab and hold raw pointers to it, so their marks have to go before
    // the tab does.
    unlistAll(mTabBtns);
    unlistAll(mTabConts);
}

void QXTab::list(QXRankedList<QXComponent>& parts, QXComponent* part, int index)
{
    // Room for the mark first, so that a failed allocation leaves neither a
    // listed part without its mark nor a mark without its listing.
    part->mListingTabs.reserve(part->mListingTabs.size() + 1);
    parts.insert(index < 0 ? parts.size() : static_cast<std::size_t>(index), part);
    part->mListingTabs.push_back(this);
}

// Exactly one mark is removed per listing. A check box listed both as button and as content has
// two marks, and the one for the other list must stay.
bool QXTab::unlist(QXRankedList<QXComponent>& parts, QXComponent* part)
{
    if (!parts.erase(part))
        return false;
    std::vector<QXTab*>& tabs = part->mListingTabs;
    // The find result is erased unchecked: this relies on list() having left a mark for each
    // entry, since erasing end() is undefined.
    tabs.erase(std::find(tabs.begin(), tabs.end(), this));
    return true;
}

// Drops entries and marks only. The parts stay in their containers and keep their listeners, which
// is why addTabBtn looks for an existing listener before adding one.
void QXTab::unlistAll(QXRankedList<QXComponent>& parts)
{
    for (QXComponent* part : parts) {
        std::vector<QXTab*>& tabs = part->mListingTabs;
        tabs.erase(std::find(tabs.begin(), tabs.end(), this));
    }
    parts.clear();
}

void QXTab::partGone(QXComponent* part)
{
    // The part is inside its destructor: only its address is used.
    mTabBtns.erase(part);
    mTabConts.erase(part);
    std::vector<QXTab*>& tabs = part->mListingTabs;
    // Unlike unlist, this strips every mark of this tab, because the part has just left both
    // lists, and it tolerates finding none.
    tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
}

int QXTab::getTabBtnCnt() const
{
    return static_cast<int>(mTabBtns.size());
}

int QXTab::getTabContCnt() const
{
    return static_cast<int>(mTabConts.size());
}

QXCheckBox* QXTab::getTabBtn(int index) const
{
    // The initial mSelectIndex of -1 comes through here as null, which the selection code reads as
    // "no button was selected".
    if (index < 0 || index >= getTabBtnCnt())
        return nullptr;
    return static_cast<QXCheckBox*>(mTabBtns.at(static_cast<std::size_t>(index)));
}

QXComponent* QXTab::getTabCont(int index) const
{
    if (index < 0 || index >= getTabContCnt())
        return nullptr;
    return mTabConts.at(static_cast<std::size_t>(index));
}

int QXTab::findButton(const QXCheckBox* button) const
{
    return static_cast<int>(mTabBtns.indexOf(button));
}

int QXTab::findContent(const QXComponent* content) const
{
    return static_cast<int>(mTabConts.indexOf(content));
}

// Swaps the container only; listed buttons are neither moved nor relisted. checkChildComps
// rebuilds the list after calling this. Null is accepted and simply leaves the tab without a
// button container.
void QXTab::setBtns(QXComponent* container)
{
    if (container == mBtns.get())
        return;
    if (QXComponent* old = mBtns.get())
        old->setTouchable(true);
    mBtns = container;
    if (container) {
        container->setTouchable(true);
        mLayoutDirty = true;
    }
}

void QXTab::setConts(QXComponent* container)
{
    if (container == mConts.get())
        return;
    if (QXComponent* old = mConts.get())
        old->setTouchable(true);
    mConts = container;
    if (container) {
        container->setTouchable(true);
        mLayoutDirty = true;
    }
}

// Takes the button into this tab at the given position. A negative index, or one at or past the
// end, appends. Nothing happens without a container, or for a null or already listed button.
void QXTab::addTabBtn(QXCheckBox* button, int index)
{
    QXComponent* btns = mBtns.get();
    if (!btns || !button || findButton(button) >= 0)
        return;
    // A part the display tree refuses (one holding the tab, or one that would
    // make the tree too deep) is not taken either: it stays where it is.
    QXTab* holder = tabHolding(button);
    if (btns->addChild(button, -1) < 0)
        return;
    // The former tab gives the button up only after this container has accepted it, so a refusal
    // leaves that tab's records intact. The holder had to be found earlier because addChild
    // changes the parent it is found through.
    releaseFromTab(holder, button, btns);
    list(mTabBtns, button, index < getTabBtnCnt() ? index : -1);
    button->setGroupID(1);
    const QXFunction onChange = QXFunction::fromMethod(this, &QXTab::onButtonChange);
    const QXFunction onResize = QXFunction::fromMethod(this, &QXTab::onButtonResize);
    // Re-binding after a load adds the same buttons again: one listener each.
    if (button->findListener(QXUIEvent::CHANGE, onChange) < 0)
        button->addEventListener(QXUIEvent::CHANGE, onChange);
    if (button->findListener(QXEvent::RESIZE, onResize) < 0)
        button->addEventListener(QXEvent::RESIZE, onResize);
    mLayoutDirty = true;
}

// Goes up two levels, from part to container to tab, and then requires that tab to list the part.
// A component that merely sits in another tab's container has no holder, and this tab itself is
// never returned.
QXTab* QXTab::tabHolding(QXComponent* part) const
{
    QXDisplayContainer* container = part->getParent();
    auto* other = container ? dynamic_cast<QXTab*>(container->getParent()) : nullptr;
    if (!other || other == this)
        return nullptr;
    auto* button = dynamic_cast<QXCheckBox*>(part);
    if (button && container == other->mBtns.get() && other->findButton(button) >= 0)
        return other;
    if (container == other->mConts.get() && other->findContent(part) >= 0)
        return other;
    return nullptr;
}

void QXTab::releaseFromTab(QXTab* holder, QXComponent* part, QXComponent* container)
{
    if (!holder)
        return;
    auto* button = dynamic_cast<QXCheckBox*>(part);
    if (button && holder->findButton(button) >= 0)
        holder->removeTabBtn(button);
    else
        holder->removeTabCont(part);
    // A holder sharing this tab's container has just taken the part out of it.
    if (part->getParent() != container)
        container->addChild(part, -1);
}

// The index counts only when button is null. mSelectIndex is left as it is, even when the selected
// button goes.
void QXTab::removeTabBtn(QXCheckBox* button, int index)
{
    QXCheckBox* gone = button ? button : getTabBtn(index);
    if (!gone || !unlist(mTabBtns, gone))
        return;
    gone->removeEventListener(QXUIEvent::CHANGE, QXFunction::fromMethod(this, &QXTab::onButtonChange));
    gone->removeEventListener(QXEvent::RESIZE, QXFunction::fromMethod(this, &QXTab::onButtonResize));
    // Passing false detaches the button without disposing it; releaseFromTab may add it to a
    // container again right afterwards.
    if (QXComponent* btns = mBtns.get())
        btns->removeChild(gone, false);
}

void QXTab::addTabCont(QXComponent* content, int index)
{
    QXComponent* conts = mConts.get();
    if (!conts || !content || findContent(content) >= 0)
        return;
    QXTab* holder = tabHolding(content);
    if (conts->addChild(content, -1) < 0)
        return;
    releaseFromTab(holder, content, conts);
    // Worked out before listing, while the count is still the old one. With two contents listed
    // and mSelectIndex already 2, an appended content gets position 2 and is shown at once.
    const int position = index >= 0 && index < getTabContCnt() ? index : getTabContCnt();
    list(mTabConts, content, position);
    content->setVisible(position == mSelectIndex);
    mLayoutDirty = true;
}

void QXTab::removeTabCont(QXComponent* content, int index)
{
    QXComponent* gone = content ? content : getTabCont(index);
    if (!gone || !unlist(mTabConts, gone))
        return;
    if (QXComponent* conts = mConts.get())
        conts->removeChild(gone, false);
}

void QXTab::applySelection(int index)
{
    // By position, read again each step: the cursor makes a step cost a
    // constant, and nothing here assumes the list held still.
    for (std::size_t i = 0; i < mTabConts.size(); ++i)
        mTabConts.at(i)->setVisible(static_cast<int>(i) == index);
    // Stored before the dispatch so that listeners asking for the selected index get the new one.
    // The dispatch stays last, because a listener may delete the tab and no member may be touched
    // after it.
    mSelectIndex = index;
    QXEvent event(this, QXUIEvent::CHANGE);
    dispatch(&event);
}

// An index without a button is allowed: with three buttons and three contents, setSelectIndex(5)
// unselects the current button, hides all contents and stores 5. force applies the current index
// again.
void QXTab::setSelectIndex(int index, bool force)
{
    if (index == mSelectIndex && !force)
        return;
    // Changing a button's state can run listeners that delete the tab, hence the check before
    // applySelection.
    QXWeakRef<QXTab> self(this);
    if (QXCheckBox* button = getTabBtn(index)) {
        button->setGroupSelected(true);
    } else if (index != mSelectIndex) {
        if (QXCheckBox* old = getTabBtn(mSelectIndex))
            old->setSelected(false);
    }
    if (self)
        applySelection(index);
}

void QXTab::onButtonChange(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    auto* button = event ? dynamic_cast<QXCheckBox*>(event->target) : nullptr;
    // A CHANGE from a button that has just been unselected is ignored; only the newly selected one
    // drives the switch.
    if (!button || !button->isSelected())
        return;
    const int index = findButton(button);
    if (index == mSelectIndex)
        return;
    QXWeakRef<QXTab> self(this);
    if (QXCheckBox* chosen = getTabBtn(index)) {
        chosen->setGroupSelected(true);
    } else if (QXCheckBox* old = getTabBtn(mSelectIndex)) {
        old->setSelected(false);
    }
    if (self)
        applySelection(index);
}

void QXTab::onButtonResize(void*)
{
    // Only marked here, so several buttons resizing before the next prepareRender cost a single
    // layout.
    mLayoutDirty = true;
}

void QXTab::checkChildComps()
{
    setBtns(dynamic_cast<QXComponent*>(getChild("btns")));
    unlistAll(mTabBtns);
    if (QXComponent* btns = mBtns.get()) {
        // addTabBtn appends to the container: take the children first.
        const std::vector<QXDisplayObject*> children = btns->children;
        for (QXDisplayObject* child : children) {
            auto* button = dynamic_cast<QXCheckBox*>(child);
            // A check box without a name stays a child of the container but does not become a tab.
            if (button && !button->getName().empty())
                addTabBtn(button, -1);
        }
    }
    setConts(dynamic_cast<QXComponent*>(getChild("conts")));
    unlistAll(mTabConts);
    if (QXComponent* conts = mConts.get()) {
        // The live child list can be walked here, since listing a content does not move it in the
        // display tree as addTabBtn does with a button.
        for (QXDisplayObject* child : conts->children) {
            auto* content = dynamic_cast<QXComponent*>(child);
            if (!content || content->getName().empty() || findContent(content) >= 0)
                continue;
            list(mTabConts, content, -1);
            content->setVisible(getTabContCnt() - 1 == mSelectIndex);
            mLayoutDirty = true;
        }
    }
    if (getTabBtnCnt() > 0)
        setSelectIndex(0, true);
}

bool QXTab::initWithEmpty()
{
    // Each container is filled before it is added, so the display tree
    // judges the whole part at once.
    bool whole = true;
    if (QXComponent* btns = QXComponent::createObj()) {
        btns->setName("btns");
        if (QXCheckBox* button = QXCheckBox::createObj()) {
            button->setName("btn_1");
            // The call stands left of "&& whole" so that an earlier failure never skips a later
            // step; the same order is kept below.
            whole = button->initWithEmpty() && whole;
            button->setTitleText("\xB1\xEA\xC7\xA9");
            button->setTitleAlign(QXAlignType::CENTER);
            whole = addPart(btns, button) && whole;
        }
        whole = addPart(this, btns) && whole;
    }
    if (QXComponent* conts = QXComponent::createObj()) {
        conts->setName("conts");
        if (QXComponent* content = QXComponent::createObj()) {
            content->setName("cont_1");
            whole = addPart(conts, content) && whole;
        }
        whole = addPart(this, conts) && whole;
    }
    checkChildComps();
    return whole;
}

void QXTab::prepareRender()
{
    // A RESIZE listener of the base's layout may delete the tab.
    QXWeakRef<QXTab> self(this);
    QXComponent::prepareRender();
    if (!self)
        return;
    // Without a button container the flag stays set, and the layout waits until there is one.
    if (mLayoutDirty && mBtns) {
        layoutTabs();
        mLayoutDirty = false;
    }
}

void QXTab::layoutTabs()
{
    QXComponent* btns = mBtns.get();
    if (!btns)
        return;
    const bool horizontal = mDirection == DIRECTION_TOP || mDirection == DIRECTION_BOTTOM;
    const bool vertical = mDirection == DIRECTION_LEFT || mDirection == DIRECTION_RIGHT;
    // Another direction leaves the buttons where they are; the contents
    // still fill the panel.
    if (horizontal || vertical)
        placeButtons(btns, horizontal);
    if (QXComponent* conts = mConts.get()) {
        const QXRectangle r = getContentAreaRect();
        conts->setPositionX(r.x);
        conts->setPositionY(r.y);
        conts->setWidth(r.width);
        conts->setHeight(r.height);
    }
}

// pos is the running edge, starting one gap in. With mBtnSpace 10 and top buttons 60 and 40 wide,
// they land at 10 and 80 and pos ends at 130. Inverse in a panel 300 wide puts the container at
// 170, so the last button ends at 290, one gap short of the right edge.
void QXTab::placeButtons(QXComponent* btns, bool horizontal)
{
    int pos = mBtnSpace;
    // By position: a size read may run a layout whose listener edits the list.
    for (std::size_t i = 0; i < mTabBtns.size(); ++i) {
        QXComponent* button = mTabBtns.at(i);
        const float w = button->getWidth();
        const float h = button->getHeight();
        switch (mDirection) {
        case DIRECTION_TOP:
            button->setPositionX(static_cast<float>(pos));
            // Negative height puts the button's bottom on the panel's top edge; the left direction
            // does the same with the width. Bottom and right need no such shift, as their
            // container itself moves to the far edge.
            button->setPositionY(-h);
            break;
        case DIRECTION_BOTTOM:
            button->setPositionX(static_cast<float>(pos));
            button->setPositionY(0.0f);
            break;
        case DIRECTION_LEFT:
            button->setPositionX(-w);
            button->setPositionY(static_cast<float>(pos));
            break;
        // Only DIRECTION_RIGHT gets here, because layoutTabs calls this for the four known
        // directions alone.
        default:
            button->setPositionX(0.0f);
            button->setPositionY(static_cast<float>(pos));
            break;
        }
        pos = ScriptNumber::toInteger<int>((horizontal ? w : h) + static_cast<float>(mBtnSpace) +
                                           static_cast<float>(pos));
    }
    const float far = static_cast<float>(pos);
    switch (mDirection) {
    case DIRECTION_TOP:
        btns->setPositionX(mBtnInverse ? getWidth() - far : 0.0f);
        btns->setPositionY(0.0f);
        break;
    case DIRECTION_BOTTOM:
        btns->setPositionX(mBtnInverse ? getWidth() - far : 0.0f);
        btns->setPositionY(getHeight());
        break;
    case DIRECTION_LEFT:
        btns->setPositionX(0.0f);
        btns->setPositionY(mBtnInverse ? getHeight() - far : 0.0f);
        break;
    default:
        btns->setPositionX(getWidth());
        btns->setPositionY(mBtnInverse ? getHeight() - far : 0.0f);
        break;
    }
}

// Writes the layout settings but not the selected index; checkChildComps selects the first tab
// when there are buttons.
void QXTab::saveXML(QXXML* xml)
{
    if (!xml)
        return;
    xml->setInt("direction", mDirection);
    xml->setInt("btnSpace", mBtnSpace);
    xml->setInt("btnInverse", mBtnInverse ? 1 : 0);
    QXComponent::saveXML(xml);
}

bool QXTab::initWithXML(QXXML* xml)
{
    if (!xml)
        return true;
    mDirection = xml->getInt("direction");
    mBtnSpace = xml->getInt("btnSpace");
    // Only the value 1, as saveXML writes it, means inverse.
    mBtnInverse = xml->getInt("btnInverse") == 1;
    return QXComponent::initWithXML(xml);
}

// A source that is not a tab still goes through the base copy. From a tab, the three layout
// settings are taken here, but neither its lists nor its selected index.
bool QXTab::copyFrom(QXComponent* other)
{
    if (other && other->isTypeAs(&QXTab::sType)) {
        auto* source = static_cast<QXTab*>(other);
        mDirection = source->mDirection;
        mBtnSpace = source->mBtnSpace;
        mBtnInverse = source->mBtnInverse;
    }
    return QXComponent::copyFrom(other);
}
