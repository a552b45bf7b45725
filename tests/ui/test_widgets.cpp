// Combo boxes, tree items, tabs and rich text with links, driven by
// synthetic stage mouse events on the null device.
#include <functional>
#include <memory>
#include <optional>

#include "WidgetTestSupport.h"
#include "core/QXLifetime.h"
#include "core/QXUIEvent.h"
#include "core/QXXMLTree.h"
#include "display/QXStage.h"
#include "render/QXTextRasterizer.h"
#include "tests/support/PeakLiveBytes.h"
#include "ui/QXCheckBox.h"
#include "ui/QXCombo.h"
#include "ui/QXList.h"
#include "ui/QXListItem.h"
#include "ui/QXProgress.h"
#include "ui/QXRichTextField.h"
#include "ui/QXScroll.h"
#include "ui/QXTab.h"
#include "ui/QXTextField.h"
#include "ui/QXView.h"
#include "ui/QXWidgetFactory.h"

namespace {

using Log = std::vector<std::string>;

class ComboTest : public WidgetTest {
protected:
    // A combo at (60, 60) on the stage, 100 x 20, inside a panel at (50, 50),
    // with three items of 20 in a list 60 high.
    void SetUp() override
    {
        WidgetTest::SetUp();
        panel = make<QXComponent>(root, "panel", 50, 50, 300, 300);
        combo = make<QXCombo>(panel, "combo", 10, 10, 100, 20);
        combo->initWithEmpty();
        combo->setTitleText("none");
        QXList* list = combo->getList();
        list->setHeight(60);
        for (const char* title : {"one", "two", "three"}) {
            auto* item = make<QXCheckBox>(nullptr, title, 0, 0, 10, 20);
            item->setTitleText(title);
            list->addItem(item);
        }
        listen(combo, {QXUIEvent::CHANGE_TXT});
        frame();
    }
    bool listening() const
    {
        return uiStage()->findListener(QXMouseEvent::MOUSE_DOWN,
                                       QXFunction::fromMethod(combo, &QXCombo::onStagePress)) >= 0;
    }

    QXComponent* panel = nullptr;
    QXCombo* combo = nullptr;
};

TEST_F(ComboTest, ClickOpensBelowAndAPickTakesTheTitle)
{
    QXList* list = combo->getList();
    EXPECT_FALSE(list->isVisible());
    click(70, 70);
    ASSERT_TRUE(combo->isOpen());
    EXPECT_EQ(list->getParent(), root);
    EXPECT_EQ(list->x, 60.0f);
    EXPECT_EQ(list->y, 80.0f);
    EXPECT_EQ(list->getWidth(), 100.0f);
    tick(0);
    EXPECT_TRUE(listening());
    frame();

    // The second item stands at stage y 80 + 20.
    click(80, 105);
    EXPECT_EQ(combo->getTitleText(), "two");
    EXPECT_EQ(take(), Log{"combo:305"});
    EXPECT_FALSE(combo->isOpen());
    EXPECT_EQ(list->getParent(), combo);
    EXPECT_EQ(list->getSelectItem(), nullptr);
    tick(0);
    EXPECT_FALSE(listening());

    // Picking the item already shown closes without CHANGE_TXT.
    click(70, 70);
    frame();
    click(80, 105);
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(combo->isOpen());
}

TEST_F(ComboTest, PressElsewhereClosesAndPressInsideDoesNot)
{
    click(70, 70);
    frame();
    tick(0);
    mouse(QXMouseEvent::MOUSE_DOWN, 100, 130);
    EXPECT_TRUE(combo->isOpen());
    mouse(QXMouseEvent::MOUSE_UP, 100, 130);
    mouse(QXMouseEvent::MOUSE_DOWN, 400, 400);
    EXPECT_FALSE(combo->isOpen());
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(combo->getTitleText(), "none");
}

TEST_F(ComboTest, ClearingTheTreeOfAnOpenComboDisposesItsListOnce)
{
    click(70, 70);
    QXList* list = combo->getList();
    ASSERT_EQ(list->getParent(), root);
    QXWeakRef<QXList> watch(list);
    // The panel's dispose takes the list home from the root while the root
    // is still clearing its children.
    root->removeChildren(true);
    EXPECT_EQ(list->getParent(), combo);
    uiStage()->advance();
    EXPECT_FALSE(watch);
}

TEST_F(ComboTest, ReleaseOnTheListsBarNeitherPicksNorCloses)
{
    QXList* list = combo->getList();
    QXScroll* bar = list->getVScroll();
    bar->setWidth(10);
    list->updateContentArea();
    click(70, 70);
    frame();
    ASSERT_TRUE(combo->isOpen());
    // The bar stands at the list's right edge: stage x 60 + 90.
    list->setSelectItemIndex(0);
    click(155, 100);
    EXPECT_TRUE(combo->isOpen());
    EXPECT_EQ(combo->getTitleText(), "none");
    EXPECT_TRUE(take().empty());
}

// A combo owns its list: another combo taking it leaves the first without
// one, so a pick in the list reaches only its new combo.
TEST_F(ComboTest, AnotherComboTakingTheListMovesIt)
{
    QXList* list = combo->getList();
    auto* other = make<QXCombo>(panel, "other", 10, 100, 100, 20);
    other->setList(list);
    EXPECT_EQ(combo->getList(), nullptr);
    EXPECT_EQ(other->getList(), list);
    tick(0);
    EXPECT_LT(list->findListener(QXMouseEvent::MOUSE_UP, QXFunction::fromMethod(combo, &QXCombo::onListRelease)), 0);
    EXPECT_GE(list->findListener(QXMouseEvent::MOUSE_UP, QXFunction::fromMethod(other, &QXCombo::onListRelease)), 0);
    frame();
}

TEST_F(ComboTest, SelectingByIndexSetsTheTitleQuietly)
{
    combo->setSelectItemIndex(2);
    EXPECT_EQ(combo->getTitleText(), "three");
    combo->setSelectItemIndex(7);
    EXPECT_EQ(combo->getTitleText(), "three");
    EXPECT_TRUE(take().empty());
}

TEST_F(ComboTest, DisposingAnOpenComboTakesItsListBackAndStopsListening)
{
    click(70, 70);
    tick(0);
    ASSERT_TRUE(combo->isOpen());
    ASSERT_TRUE(listening());
    QXList* list = combo->getList();
    combo->dispose();
    // The list is not left behind in the host, and the stage forgets us.
    EXPECT_EQ(list->getParent(), combo);
    EXPECT_EQ(root->getChildAt(root->numChildren() - 1), panel);
    tick(0);
    EXPECT_FALSE(listening());
}

// Listener changes reach the stage at the next tick: whatever a combo does
// within one tick, it ends listening exactly while open, and a press
// elsewhere closes an open one.
TEST_F(ComboTest, OpeningAndClosingWithinATickLeavesOneListenerWhileOpen)
{
    struct Case {
        const char* what;
        std::vector<bool> steps;
    };
    const Case cases[] = {
        {"close, open", {false, true}},
        {"close, open, close", {false, true, false}},
        {"open again", {true}},
        {"close, open, open", {false, true, true}},
        {"close", {false}},
    };
    auto count = [this]() {
        const auto& listeners = uiStage()->getListeners();
        auto it = listeners.find(QXMouseEvent::MOUSE_DOWN);
        int n = 0;
        if (it != listeners.end())
            for (const QXFunction& each : it->second)
                n += each.sameCallable(QXFunction::fromMethod(combo, &QXCombo::onStagePress)) ? 1 : 0;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        combo->setSelected(true);
        tick(0);
        ASSERT_EQ(count(), 1);
        for (bool on : c.steps)
            combo->setSelected(on);
        tick(0);
        const bool open = c.steps.back();
        EXPECT_EQ(combo->isOpen(), open);
        EXPECT_EQ(count(), open ? 1 : 0);
        mouse(QXMouseEvent::MOUSE_DOWN, 400, 400);
        mouse(QXMouseEvent::MOUSE_UP, 400, 400);
        EXPECT_FALSE(combo->isOpen());
        tick(0);
        EXPECT_EQ(count(), 0);
    }
}

// However an open combo goes (a delete or a collection, now or from inside
// a listener, its dispose, its parent deleted or taking it out), its list
// leaves the host and neither the stage nor the list keeps a listener of it.
TEST_F(ComboTest, AnOpenComboThatGoesPutsItsListAwayAndStopsListening)
{
    struct Case {
        const char* what;
        bool insideCall;
        std::function<void(QXCombo*, QXComponent*)> go;
    };
    const Case cases[] = {
        {"delete", false, [](QXCombo* c, QXComponent*) { QXLifetime::letGo(c); }},
        {"delete from a listener", true, [](QXCombo* c, QXComponent*) { QXLifetime::letGo(c); }},
        {"dispose", false, [](QXCombo* c, QXComponent*) { c->dispose(); }},
        {"dispose from a listener", true, [](QXCombo* c, QXComponent*) { c->dispose(); }},
        {"parent deleted", false, [](QXCombo*, QXComponent* p) { QXLifetime::letGo(p); }},
        {"parent deleted from a listener", true, [](QXCombo*, QXComponent* p) { QXLifetime::letGo(p); }},
        {"taken out of its parent", false, [](QXCombo* c, QXComponent* p) { p->removeChild(c, false); }},
    };
    auto listeners = [](QXEventDispatcher* on, int type) {
        const auto& all = on->getListeners();
        auto it = all.find(type);
        return it == all.end() ? 0 : static_cast<int>(it->second.size());
    };
    tick(0);
    const int presses = listeners(uiStage(), QXMouseEvent::MOUSE_DOWN);
    const int frames = listeners(uiStage(), QXEvent::ENTER_FRAME);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* holder = make<QXComponent>(root, "holder", 50, 200, 300, 100);
        QXCombo* open = make<QXCombo>(holder, "open", 10, 10, 100, 20);
        open->initWithEmpty();
        QXWeakRef<QXCombo> combo(open);
        QXWeakRef<QXList> list(open->getList());
        open->setSelected(true);
        tick(0);
        ASSERT_EQ(list->getParent(), root);
        ASSERT_EQ(listeners(uiStage(), QXMouseEvent::MOUSE_DOWN), presses + 1);
        {
            std::optional<QXLifetime::CallScope> scope;
            if (c.insideCall)
                scope.emplace();
            c.go(open, holder);
        }
        // What a listener deleted goes at the frame's end; the combo's check
        // of its place runs in the frame.
        uiStage()->advance();
        tick(0);
        frame();
        // A disposed list went with its combo; any other stays, closed.
        if (QXList* left = list.get()) {
            EXPECT_NE(left->getParent(), root);
            EXPECT_FALSE(left->isVisible());
            if (!combo) {
                EXPECT_EQ(listeners(left, QXMouseEvent::MOUSE_UP), 0);
            }
        }
        EXPECT_EQ(listeners(uiStage(), QXMouseEvent::MOUSE_DOWN), presses);
        EXPECT_EQ(listeners(uiStage(), QXEvent::ENTER_FRAME), frames);
        // A press anywhere reaches no combo that went.
        mouse(QXMouseEvent::MOUSE_DOWN, 400, 400);
        mouse(QXMouseEvent::MOUSE_UP, 400, 400);
        // What was left loose goes with its parts.
        if (QXList* left = list.get(); left && !left->getParent())
            left->dispose();
        if (QXCombo* left = combo.get(); left && !left->getParent())
            left->dispose();
        if (QXComponent* stays = dynamic_cast<QXComponent*>(root->getChild("holder")))
            root->removeChild(stays, true);
        uiStage()->advance();
    }
}

// Tests whose listeners delete a widget while the engine is inside it: the
// listener deletes the one widget named, once.
class DoomingWidgetTest : public WidgetTest {
protected:
    static void deleteDoomed(void*)
    {
        QXComponent* doomed = sDoomed.get();
        if (!doomed)
            return;
        sDoomed.reset();
        doomed->dispose();
        delete doomed;
    }
    static QXWeakRef<QXComponent> sDoomed;
};

QXWeakRef<QXComponent> DoomingWidgetTest::sDoomed;

class ListItemTest : public DoomingWidgetTest {
protected:
    QXListItem* tree(QXDisplayContainer* parent, const char* name)
    {
        auto* item = make<QXListItem>(parent, name, 0, 0, 100, 20);
        item->initWithEmpty();
        item->getSign()->setWidth(10);
        item->getSign()->setHeight(10);
        return item;
    }
};

TEST_F(ListItemTest, HeightCountsChildrenWhileExpanded)
{
    QXListItem* item = tree(root, "item");
    auto* a = make<QXCheckBox>(nullptr, "a", 0, 0, 10, 20);
    auto* b = make<QXCheckBox>(nullptr, "b", 0, 0, 10, 30);
    item->addItem(a);
    item->addItem(b);
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(item->getHeight(), 20.0f);
    listen(item, {QXEvent::RESIZE, QXUIEvent::EXPAND});
    item->setExpanded(true);
    EXPECT_EQ(take(), (Log{"item:6", "item:301"}));
    EXPECT_EQ(item->getHeight(), 70.0f);
    frame();
    EXPECT_EQ(a->y, 20.0f);
    EXPECT_EQ(b->y, 40.0f);
    EXPECT_EQ(a->getWidth(), 100.0f);
    EXPECT_TRUE(a->isVisible());
    // The sign is centred in the row.
    EXPECT_EQ(item->getSign()->y, 5.0f);

    // Removing a child closes the gap and tells the tree.
    take();
    item->removeItem(a);
    EXPECT_EQ(take(), Log{"item:6"});
    frame();
    EXPECT_EQ(b->y, 20.0f);
    EXPECT_EQ(item->getHeight(), 50.0f);
    item->removeItem(nullptr, 99);
    item->removeItem(a);
    EXPECT_EQ(item->numItems(), 1);
    EXPECT_TRUE(take().empty());
    a->dispose();
    delete a;
}

// A child item a script deletes leaves its tree item at once: the count and
// the indices close up over it, the children below move up in the next
// frame, and so do the rows of the list below the tree item.
TEST_F(ListItemTest, IndicesCloseUpOverADeletedChild)
{
    struct Case {
        const char* step;
        std::function<void(QXListItem*, QXCheckBox* fresh)> run;
        const char* left;
    };
    // a b c d, then b deleted.
    const Case cases[] = {
        {"nothing more", [](QXListItem*, QXCheckBox*) {}, "acd"},
        {"removeItem nil 1", [](QXListItem* t, QXCheckBox*) { t->removeItem(nullptr, 1); }, "ad"},
        {"removeItem nil 2, the last", [](QXListItem* t, QXCheckBox*) { t->removeItem(nullptr, 2); }, "ac"},
        {"removeItem nil 3, past the end", [](QXListItem* t, QXCheckBox*) { t->removeItem(nullptr, 3); }, "acd"},
        {"addItem at 2", [](QXListItem* t, QXCheckBox* fresh) { t->addItem(fresh, 2); }, "aced"},
        {"addItem at 3, the end", [](QXListItem* t, QXCheckBox* fresh) { t->addItem(fresh, 3); }, "acde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        auto* list = make<QXList>(root, "list", 0, 0, 100, 400);
        list->initWithEmpty();
        QXListItem* t = tree(nullptr, "t");
        t->setExpanded(true);
        list->addItem(t);
        auto* below = make<QXCheckBox>(nullptr, "below", 0, 0, 10, 20);
        list->addItem(below);
        std::vector<QXWeakRef<QXCheckBox>> rows;
        for (const char* name : {"a", "b", "c", "d"}) {
            rows.emplace_back(make<QXCheckBox>(nullptr, name, 0, 0, 10, 20));
            t->addItem(rows.back().get());
        }
        for (int i = 0; i < 3; ++i)
            frame();
        ASSERT_EQ(below->y, 100.0f);
        ASSERT_TRUE(QXLifetime::letGo(rows[1].get()));
        QXCheckBox* fresh = make<QXCheckBox>(nullptr, "e", 0, 0, 10, 20);
        rows.emplace_back(fresh);
        c.run(t, fresh);
        std::string left;
        for (int i = 0; i < t->numItems(); ++i)
            left += t->getItem(i) ? t->getItem(i)->getName() : "?";
        EXPECT_EQ(left, c.left);
        for (int i = 0; i < 3; ++i)
            frame();
        const float rowsBelow = 20.0f * static_cast<float>(left.size());
        EXPECT_EQ(t->getHeight(), 20.0f + rowsBelow);
        for (int i = 0; i < t->numItems(); ++i) {
            QXCheckBox* child = t->getItem(i);
            ASSERT_NE(child, nullptr) << i;
            EXPECT_EQ(child->y, 20.0f * static_cast<float>(i + 1)) << i;
        }
        EXPECT_EQ(below->y, 20.0f + rowsBelow);
        root->removeChild(list, true);
        for (const auto& weak : rows) {
            if (QXCheckBox* row = weak.get(); row && !row->getParent()) {
                row->dispose();
                delete row;
            }
        }
        frame();
    }
}

// Items that would hold themselves: the display tree refuses them, and so
// does the item; a loop a script closes behind the tree's back is counted
// once and its RESIZE climbs no further than round it.
TEST_F(ListItemTest, ItemsNeverHoldThemselves)
{
    enum class Loop { Self, EachOther, MovedAway };
    for (Loop loop : {Loop::Self, Loop::EachOther, Loop::MovedAway}) {
        SCOPED_TRACE(static_cast<int>(loop));
        QXListItem* a = tree(root, "a");
        QXListItem* b = tree(root, "b");
        switch (loop) {
        case Loop::Self:
            a->addItem(a);
            EXPECT_EQ(a->numItems(), 0);
            break;
        case Loop::EachOther:
            a->addItem(b);
            b->addItem(a);
            EXPECT_EQ(b->numItems(), 0);
            EXPECT_EQ(a->getParent(), root);
            break;
        case Loop::MovedAway:
            a->addItem(b);
            root->addChild(b, -1);
            b->addItem(a);
            EXPECT_EQ(b->numItems(), 1);
            break;
        }
        tick(0);
        a->setExpanded(true);
        b->setExpanded(true);
        tick(0);
        b->setExpanded(false);
        b->setExpanded(true);
        EXPECT_LE(a->getHeight(), 80.0f);
        EXPECT_LE(b->getHeight(), 80.0f);
        frame();
        root->removeChildren(true);
    }
    // A list refuses, as its own row, the item that holds it.
    QXListItem* holder = tree(root, "holder");
    auto* list = make<QXList>(holder, "list", 0, 0, 100, 100);
    list->initWithEmpty();
    list->addItem(holder);
    EXPECT_EQ(list->numItems(), 0);
    EXPECT_EQ(holder->getParent(), root);
}

// An item has one holder: a list or tree item that takes an item another
// one holds moves it there, and the old holder neither counts it, nor
// measures it, nor hears its changes any more. A RESIZE listener of the old
// tree that deletes the item or the taker ends the move there.
TEST_F(ListItemTest, TakingAHeldItemMovesIt)
{
    enum class Kind { List, Tree };
    enum class Doom { None, Item, Taker };
    struct Case {
        Kind from, to;
        Doom doom;
    };
    const Case cases[] = {{Kind::List, Kind::List, Doom::None}, {Kind::Tree, Kind::Tree, Doom::None},
                          {Kind::Tree, Kind::List, Doom::None}, {Kind::List, Kind::Tree, Doom::None},
                          {Kind::Tree, Kind::List, Doom::Item}, {Kind::Tree, Kind::Tree, Doom::Taker}};
    auto build = [this](Kind kind, const char* name) -> QXComponent* {
        if (kind == Kind::Tree) {
            QXListItem* t = tree(root, name);
            t->setExpanded(true);
            return t;
        }
        auto* l = make<QXList>(root, name, 0, 0, 100, 100);
        l->initWithEmpty();
        return l;
    };
    auto count = [](QXComponent* holder) {
        if (auto* l = dynamic_cast<QXList*>(holder))
            return l->numItems();
        return static_cast<QXListItem*>(holder)->numItems();
    };
    auto add = [](QXComponent* holder, QXCheckBox* item) {
        if (auto* l = dynamic_cast<QXList*>(holder))
            l->addItem(item);
        else
            static_cast<QXListItem*>(holder)->addItem(item);
    };
    auto changeListener = [](QXComponent* holder) {
        if (auto* l = dynamic_cast<QXList*>(holder))
            return QXFunction::fromMethod(l, &QXList::onItemChange);
        return QXFunction::fromMethod(static_cast<QXListItem*>(holder), &QXListItem::onChildChange);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.from)) + " to " + std::to_string(static_cast<int>(c.to)) +
                     ", doomed " + std::to_string(static_cast<int>(c.doom)));
        QXComponent* from = build(c.from, "from");
        QXComponent* to = build(c.to, "to");
        auto* item = make<QXCheckBox>(nullptr, "item", 0, 0, 10, 30);
        add(from, item);
        tick(0);
        ASSERT_EQ(count(from), 1);
        QXWeakRef<QXCheckBox> keptItem(item);
        QXWeakRef<QXComponent> keptTo(to);
        if (c.doom != Doom::None) {
            sDoomed = c.doom == Doom::Item ? static_cast<QXComponent*>(item) : to;
            from->addEventListener(QXEvent::RESIZE, QXFunction::fromFunction(&deleteDoomed));
            tick(0);
        }
        add(to, item);
        EXPECT_EQ(count(from), 0);
        if (c.from == Kind::Tree) {
            EXPECT_EQ(from->getHeight(), 20.0f);
        }
        if (c.doom == Doom::None) {
            EXPECT_EQ(count(to), 1);
            EXPECT_EQ(item->getParent() == to, c.to == Kind::Tree);
            tick(0);
            EXPECT_LT(item->findListener(QXUIEvent::CHANGE, changeListener(from)), 0);
            EXPECT_GE(item->findListener(QXUIEvent::CHANGE, changeListener(to)), 0);
        } else if (c.doom == Doom::Item) {
            EXPECT_FALSE(keptItem);
            EXPECT_EQ(count(to), 0);
        } else {
            EXPECT_FALSE(keptTo);
        }
        frame();
        root->removeChildren(true);
        if (QXCheckBox* left = keptItem.get(); left && !left->getParent()) {
            left->dispose();
            delete left;
        }
    }
}

TEST_F(ListItemTest, SignTogglesAndItsClickDoesNotSelectTheItem)
{
    QXListItem* item = tree(root, "item");
    item->setGroupID(1);
    item->addItem(make<QXCheckBox>(nullptr, "a", 0, 0, 10, 20));
    frame();
    item->setExpanded(true);
    // The sign is not selected: its next click agrees with the expansion.
    click(5, 7);
    EXPECT_TRUE(item->isExpanded());
    EXPECT_TRUE(item->getSign()->isSelected());
    EXPECT_FALSE(item->isSelected());
    click(5, 7);
    EXPECT_FALSE(item->isExpanded());
    click(50, 10);
    EXPECT_TRUE(item->isSelected());
}

TEST_F(ListItemTest, SelectionClimbsAndDeselectionDescends)
{
    auto* holder = make<QXComponent>(root, "holder", 0, 0, 200, 200);
    QXListItem* top = tree(holder, "top");
    top->setGroupID(1);
    QXListItem* middle = tree(nullptr, "middle");
    top->addItem(middle);
    auto* leaf = make<QXCheckBox>(nullptr, "leaf", 0, 0, 10, 20);
    middle->addItem(leaf);
    leaf->setGroupSelected(true);
    EXPECT_TRUE(middle->isSelected());
    EXPECT_TRUE(top->isSelected());
    top->setSelected(false);
    EXPECT_FALSE(middle->isSelected());
    EXPECT_FALSE(leaf->isSelected());
}

class TabTest : public WidgetTest {
protected:
    QXTab* tab(int direction)
    {
        auto* t = make<QXTab>(root, "tab", 100, 100, 400, 200);
        auto* btns = make<QXComponent>(t, "btns", 0, 0, 0, 0);
        auto* conts = make<QXComponent>(t, "conts", 0, 0, 0, 0);
        for (const char* name : {"b1", "b2", "b3"})
            make<QXCheckBox>(btns, name, 0, 0, 60, 24);
        for (const char* name : {"c1", "c2", "c3"})
            make<QXComponent>(conts, name, 0, 0, 50, 50);
        // Neither an unnamed box nor a plain component is a tab button.
        make<QXCheckBox>(btns, "", 0, 0, 60, 24);
        make<QXComponent>(btns, "plain", 0, 0, 60, 24);
        t->setDirection(direction);
        t->checkChildComps();
        frame();
        return t;
    }
};

TEST_F(TabTest, ButtonsHangOutsideTheEdge)
{
    QXTab* top = tab(QXTab::DIRECTION_TOP);
    ASSERT_EQ(top->getTabBtnCnt(), 3);
    const float xs[] = {10, 80, 150};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(top->getTabBtn(i)->x, xs[i]);
        EXPECT_EQ(top->getTabBtn(i)->y, -24.0f);
    }
    EXPECT_EQ(top->getBtns()->x, 0.0f);
    EXPECT_EQ(top->getBtns()->y, 0.0f);
    top->setBtnInverse(true);
    top->layoutTabs();
    EXPECT_EQ(top->getBtns()->x, 180.0f);
    root->removeChild(top, true);

    QXTab* left = tab(QXTab::DIRECTION_LEFT);
    const float ys[] = {10, 44, 78};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(left->getTabBtn(i)->x, -60.0f);
        EXPECT_EQ(left->getTabBtn(i)->y, ys[i]);
    }
}

TEST_F(TabTest, ContentsFillTheContentRectangleWhateverTheDirection)
{
    struct Case {
        int direction;
        bool buttonsPlaced;
    };
    const Case cases[] = {{QXTab::DIRECTION_TOP, true},
                          {QXTab::DIRECTION_LEFT, true},
                          {QXTab::DIRECTION_BOTTOM, true},
                          {QXTab::DIRECTION_RIGHT, true},
                          {-1, false},
                          {4, false},
                          {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        auto* t = make<QXTab>(root, "tab", 100, 100, 400, 200);
        t->setContentArea("5,6,7,8");
        auto* btns = make<QXComponent>(t, "btns", 3, 4, 0, 0);
        auto* conts = make<QXComponent>(t, "conts", 0, 0, 0, 0);
        make<QXCheckBox>(btns, "b1", 0, 0, 60, 24);
        make<QXComponent>(conts, "c1", 0, 0, 50, 50);
        t->setDirection(c.direction);
        t->checkChildComps();
        frame();
        EXPECT_EQ(conts->x, 5.0f);
        EXPECT_EQ(conts->y, 6.0f);
        EXPECT_EQ(conts->getWidth(), 388.0f);
        EXPECT_EQ(conts->getHeight(), 186.0f);
        // An unknown edge leaves the buttons and their container alone.
        EXPECT_EQ(t->getTabBtn(0)->x != 0.0f || t->getTabBtn(0)->y != 0.0f, c.buttonsPlaced);
        EXPECT_EQ(btns->x == 3.0f && btns->y == 4.0f, !c.buttonsPlaced);
        root->removeChild(t, true);
    }
}

// A button or page belongs to one tab: another tab taking it moves it.
TEST_F(TabTest, TakingAnotherTabsButtonOrPageMovesIt)
{
    QXTab* first = tab(QXTab::DIRECTION_TOP);
    QXTab* second = tab(QXTab::DIRECTION_TOP);
    QXCheckBox* button = first->getTabBtn(0);
    QXComponent* page = first->getTabCont(1);
    second->addTabBtn(button);
    second->addTabCont(page);
    EXPECT_EQ(first->getTabBtnCnt(), 2);
    EXPECT_EQ(first->getTabContCnt(), 2);
    EXPECT_EQ(second->getTabBtnCnt(), 4);
    EXPECT_EQ(second->getTabContCnt(), 4);
    EXPECT_EQ(button->getParent(), second->getBtns());
    EXPECT_EQ(page->getParent(), second->getConts());
    tick(0);
    EXPECT_LT(button->findListener(QXUIEvent::CHANGE, QXFunction::fromMethod(first, &QXTab::onButtonChange)), 0);
    EXPECT_GE(button->findListener(QXUIEvent::CHANGE, QXFunction::fromMethod(second, &QXTab::onButtonChange)), 0);
    frame();

    // Nor does a tab take, as its button or page, what holds the tab: the
    // display tree refuses it, and hiding it as a page would hide the tab.
    auto* outer = make<QXCheckBox>(root, "outer", 0, 0, 300, 300);
    outer->addChild(second, -1);
    second->addTabBtn(outer);
    second->addTabCont(outer);
    EXPECT_EQ(second->getTabBtnCnt(), 4);
    EXPECT_EQ(second->getTabContCnt(), 4);
    EXPECT_EQ(outer->getParent(), root);
    frame();
}

TEST_F(TabTest, ClickingAButtonShowsItsContent)
{
    QXTab* t = tab(QXTab::DIRECTION_TOP);
    EXPECT_EQ(t->getSelectIndex(), 0);
    EXPECT_TRUE(t->getTabCont(0)->isVisible());
    listen(t, {QXUIEvent::CHANGE});
    // The second button: tab at (100, 100), buttons above at x 80..140.
    click(100 + 90, 100 - 10);
    EXPECT_EQ(take(), Log{"tab:304"});
    EXPECT_EQ(t->getSelectIndex(), 1);
    EXPECT_FALSE(t->getTabCont(0)->isVisible());
    EXPECT_TRUE(t->getTabCont(1)->isVisible());
    EXPECT_FALSE(t->getTabBtn(0)->isSelected());

    t->setSelectIndex(1);
    EXPECT_TRUE(take().empty());
    t->setSelectIndex(1, true);
    EXPECT_EQ(take(), Log{"tab:304"});
    // Another tab by index: the button's own CHANGE first, then the call's.
    t->setSelectIndex(2);
    EXPECT_EQ(take(), (Log{"tab:304", "tab:304"}));

    t->setSelectIndex(5);
    EXPECT_EQ(t->getSelectIndex(), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(t->getTabBtn(i)->isSelected());
        EXPECT_FALSE(t->getTabCont(i)->isVisible());
    }
    auto* added = make<QXComponent>(nullptr, "c4", 0, 0, 5, 5);
    t->setSelectIndex(1);
    t->addTabCont(added, 1);
    EXPECT_TRUE(added->isVisible());
    EXPECT_EQ(t->getTabCont(1), added);
    QXCheckBox* selected = t->getTabBtn(1);
    t->removeTabBtn(selected);
    EXPECT_EQ(t->getSelectIndex(), 1);
    EXPECT_EQ(t->getTabBtnCnt(), 2);
    t->removeTabBtn(nullptr, 9);
    EXPECT_EQ(t->getTabBtnCnt(), 2);
    selected->dispose();
    delete selected;
}

// A button or page deleted while the tab lists it leaves the lists as if
// removed: counts and indices go on without it, and the selected index
// stays.
TEST_F(TabTest, DeletedButtonsAndPagesLeaveTheLists)
{
    QXTab* t = tab(QXTab::DIRECTION_TOP);
    t->setSelectIndex(2);
    QXCheckBox* third = t->getTabBtn(2);
    QXComponent* lastPage = t->getTabCont(2);
    for (bool insideScript : {false, true}) {
        SCOPED_TRACE(insideScript ? "deleted from a script's call" : "deleted");
        std::optional<QXLifetime::CallScope> script;
        if (insideScript)
            script.emplace();
        const int buttons = t->getTabBtnCnt();
        const int pages = t->getTabContCnt();
        EXPECT_TRUE(QXLifetime::letGo(t->getTabBtn(0)));
        EXPECT_TRUE(QXLifetime::letGo(t->getTabCont(0)));
        EXPECT_EQ(t->getTabBtnCnt(), buttons - 1);
        EXPECT_EQ(t->getTabContCnt(), pages - 1);
        EXPECT_EQ(t->getTabBtn(buttons - 2), third);
        EXPECT_EQ(t->getTabCont(pages - 2), lastPage);
        EXPECT_EQ(t->getTabBtn(buttons - 1), nullptr);
        EXPECT_EQ(t->getSelectIndex(), 2);
        script.reset();
        QXLifetime::flush();
        frame();
    }
    EXPECT_EQ(t->getTabBtnCnt(), 1);
}

class RichTextTest : public WidgetTest {
protected:
    QXRichTextField* field()
    {
        auto* f = make<QXRichTextField>(root, "rich", 0, 0, 300, 40);
        f->setTitleText("go #lcFF0000:one,AAAA#L or #lc00FF00:two,BBBB#L end");
        frame();
        return f;
    }
    // The middle of the first segment of a link, in the field's coordinates.
    QXPoint centre(QXRichTextField* f, int link)
    {
        for (const QXRichTextLink& record : f->getLinks())
            if (record.index == link)
                return QXPoint(record.x + record.width / 2, record.y + record.height / 2);
        ADD_FAILURE() << "no link " << link;
        return QXPoint();
    }
};

TEST_F(RichTextTest, HoverAndClickReportTheLink)
{
    QXRichTextField* f = field();
    ASSERT_GE(f->getLinks().size(), 2u);
    listen(f, {QXUIEvent::LINK_OVER, QXUIEvent::LINK_DOWN, QXMouseEvent::CLICK});
    const QXPoint first = centre(f, 0);
    const QXPoint second = centre(f, 1);
    mouse(QXMouseEvent::MOUSE_MOVE, static_cast<int>(first.x), static_cast<int>(first.y));
    EXPECT_EQ(take(), Log{"rich:302"});
    EXPECT_EQ(f->getCurrLinkSrc(), "one");
    mouse(QXMouseEvent::MOUSE_MOVE, static_cast<int>(first.x) + 1, static_cast<int>(first.y));
    EXPECT_TRUE(take().empty());
    mouse(QXMouseEvent::MOUSE_MOVE, static_cast<int>(second.x), static_cast<int>(second.y));
    click(static_cast<int>(second.x), static_cast<int>(second.y));
    EXPECT_EQ(take(), (Log{"rich:302", "rich:103", "rich:303"}));
    EXPECT_EQ(f->getCurrLinkID(), 1);
    EXPECT_EQ(f->getCurrLinkSrc(), "two");
    // The hovered link wears its hover colour, the other its normal one.
    for (const QXRichTextLink& record : f->getLinks()) {
        auto* run = static_cast<QXTextField*>(record.textField);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->getTextFormat().color,
                  static_cast<unsigned int>(record.index == 1 ? record.hoverColor : record.normalColor));
    }
    // Plain text drops the current link without an event.
    mouse(QXMouseEvent::MOUSE_MOVE, 2, 30);
    EXPECT_EQ(f->getCurrLinkID(), -1);
    EXPECT_EQ(f->getCurrLinkSrc(), "");
    EXPECT_TRUE(take().empty());
    // A click away from the links is only a click.
    click(2, 30);
    EXPECT_EQ(take(), Log{"rich:103"});
}

TEST_F(RichTextTest, RerasterisingFreesTheLinkFieldsAndKeepsCopiesValid)
{
    QXRichTextField* f = field();
    const QXPoint first = centre(f, 0);
    mouse(QXMouseEvent::MOUSE_MOVE, static_cast<int>(first.x), static_cast<int>(first.y));
    const QXRectangle rect = f->getCurrLinkRect();
    ASSERT_FALSE(rect.empty);
    const int fields = QXTextField::sType.liveCount;
    for (int i = 0; i < 5; ++i) {
        f->setTitleText(i % 2 ? "go #lcFF0000:one,AAAA#L or #lc00FF00:two,BBBB#L end"
                              : "go #lcFF0000:one,AAAA#L or #lc00FF00:two,BBBB#L end ");
        frame();
    }
    EXPECT_EQ(QXTextField::sType.liveCount, fields);
    // The refill dropped the current link; the copy still reads.
    EXPECT_EQ(f->getCurrLinkID(), -1);
    EXPECT_EQ(rect.x, first.x - rect.width / 2);
    f->releaseLinkRect();
    EXPECT_TRUE(f->getLinks().empty());
    EXPECT_LT(QXTextField::sType.liveCount, fields);
    mouse(QXMouseEvent::MOUSE_MOVE, static_cast<int>(first.x) + 2, static_cast<int>(first.y));
    EXPECT_EQ(f->getCurrLinkID(), -1);
}

// A text set empty has no links: the last text's are neither drawn nor
// found under the pointer, and a click there is only a click.
TEST_F(RichTextTest, AnEmptiedTextHasNoLinks)
{
    QXRichTextField* f = field();
    const QXPoint first = centre(f, 0);
    mouse(QXMouseEvent::MOUSE_MOVE, static_cast<int>(first.x), static_cast<int>(first.y));
    ASSERT_EQ(f->getCurrLinkID(), 0);
    f->setVisible(false);
    frame();
    const int nothingDrawn = uiStage()->renderState.drawCalls;
    f->setVisible(true);
    listen(f, {QXUIEvent::LINK_OVER, QXUIEvent::LINK_DOWN, QXMouseEvent::CLICK});
    f->setTitleText("");
    frame();
    EXPECT_TRUE(f->getLinks().empty());
    EXPECT_EQ(f->getCurrLinkID(), -1);
    EXPECT_EQ(f->getCurrLinkSrc(), "");
    EXPECT_EQ(uiStage()->renderState.drawCalls, nothingDrawn);
    mouse(QXMouseEvent::MOUSE_MOVE, static_cast<int>(first.x) + 1, static_cast<int>(first.y));
    click(static_cast<int>(first.x), static_cast<int>(first.y));
    EXPECT_EQ(take(), Log{"rich:103"});
    EXPECT_EQ(f->getCurrLinkID(), -1);
    // A text again brings its links back.
    f->setTitleText("go #lcFF0000:one,AAAA#L");
    frame();
    EXPECT_EQ(f->getLinks().size(), 1u);
}

// The runs of a hover-coloured link have text fields of their own, drawn
// over the title: each stands where the title would have drawn that run,
// on its own line, whichever segment of the link it is.
TEST_F(RichTextTest, LinkRunsStandOnTheirLines)
{
    auto* f = make<QXRichTextField>(root, "rich", 0, 0, 300, 60);
    f->setTitleText("go #lcFF0000:t,ab#bcd#B#nef#L");
    frame();
    QXTextField* title = f->getTitle();
    ASSERT_NE(title, nullptr);
    const std::pair<std::string, int> lineOf[] = {{"ab", 0}, {"cd", 0}, {"ef", 1}};
    int found = 0;
    for (const QXRichTextLink& record : f->getLinks()) {
        auto* run = static_cast<QXTextField*>(record.textField);
        ASSERT_NE(run, nullptr);
        for (const auto& expected : lineOf) {
            if (run->getText() != expected.first)
                continue;
            ++found;
            // A run's own raster draws its glyphs as far below its top as
            // the title's first line does: line n of size 12 is 14 n lower.
            EXPECT_EQ(run->offsetY, title->offsetY + 14.0f * static_cast<float>(expected.second)) << expected.first;
        }
    }
    EXPECT_EQ(found, 3);
}

// A hover-coloured link cut by a code after every character: each run
// would be a text field with a raster of its own, all drawn in one frame.
// The fields are bounded, and past them the runs are drawn in the title's
// raster; the frame's peak stays a few megabytes.
TEST_F(RichTextTest, ACodeAfterEveryCharacterOfALinkCostsBoundedFields)
{
    std::string text = "#lcFF0000:s,";
    for (int i = 0; i < 20000; ++i)
        text += i % 2 ? "x#B" : "x#b";
    text += "#L";
    auto* f = make<QXRichTextField>(root, "rich", 0, 0, 300, 60);
    f->setTitleText(text);
    const bool measured = PeakLiveBytes::available();
    PeakLiveBytes::reset();
    frame();
    const std::size_t peak = PeakLiveBytes::get();
    std::size_t fields = 0;
    for (const QXRichTextLink& record : f->getLinks())
        fields += record.textField ? 1 : 0;
    EXPECT_GT(fields, 0u);
    EXPECT_EQ(fields, QXTextRasterizer::kMaxRunFields);
    if (measured) {
        EXPECT_LE(peak, 64 * text.size() + (16u << 20)) << fields << " fields";
    }
}

class WidgetXMLTest : public WidgetTest {};

TEST_F(WidgetXMLTest, EachWidgetIsReadAndWrittenUnderItsTypeName)
{
    const char* const kPanel =
        "<component name=\"panel\" type=\"component\" width=\"300\" height=\"200\">"
        "<component name=\"bar\" type=\"progress\" inverse=\"1\" vertical=\"0\"/>"
        "<component name=\"scroll\" type=\"scroll\" inverse=\"0\" vertical=\"1\"/>"
        "<component name=\"view\" type=\"view\" vInverse=\"1\" hInverse=\"0\"/>"
        "<component name=\"list\" type=\"list\"/>"
        "<component name=\"combo\" type=\"combo\" groupID=\"0\"/>"
        "<component name=\"item\" type=\"listitem\" groupID=\"1\"/>"
        "<component name=\"tab\" type=\"tab\" direction=\"2\"/>"
        "<component name=\"rich\" type=\"richtextfield\"/>"
        "</component>";
    QXXMLTree source;
    source.loadText(kPanel);
    QXComponent* panel = QXComponent::createObj();
    root->addChild(panel, -1);
    panel->initWithXML(&source);
    struct Expected {
        const char* name;
        const QXObject::Type* type;
    };
    const Expected expected[] = {
        {"bar", &QXProgress::sType}, {"scroll", &QXScroll::sType},      {"view", &QXView::sType},
        {"list", &QXList::sType},    {"combo", &QXCombo::sType},        {"item", &QXListItem::sType},
        {"tab", &QXTab::sType},      {"rich", &QXRichTextField::sType},
    };
    for (const Expected& each : expected) {
        QXComponent* widget = panel->findComponent(each.name);
        ASSERT_NE(widget, nullptr) << each.name;
        EXPECT_EQ(widget->getType(), each.type) << each.name;
    }
    EXPECT_TRUE(static_cast<QXProgress*>(panel->findComponent("bar"))->isInverse());
    EXPECT_TRUE(static_cast<QXScroll*>(panel->findComponent("scroll"))->isVertical());
    EXPECT_TRUE(static_cast<QXView*>(panel->findComponent("view"))->isVInverse());
    auto* tab = static_cast<QXTab*>(panel->findComponent("tab"));
    EXPECT_EQ(tab->getDirection(), QXTab::DIRECTION_BOTTOM);
    // Without "btnSpace" the space is 0.
    EXPECT_EQ(tab->getBtnSpace(), 0);
    EXPECT_EQ(static_cast<QXListItem*>(panel->findComponent("item"))->getGroupID(), 1);

    // Written back, each under its own type name with its own attributes.
    QXXMLTree saved;
    saved.init("component");
    panel->saveXML(&saved);
    QXComponent* again = QXComponent::createObj();
    root->addChild(again, -1);
    again->initWithXML(&saved);
    for (const Expected& each : expected)
        EXPECT_EQ(again->findComponent(each.name)->getType(), each.type) << each.name;
    EXPECT_TRUE(static_cast<QXProgress*>(again->findComponent("bar"))->isInverse());
    EXPECT_EQ(static_cast<QXTab*>(again->findComponent("tab"))->getDirection(), QXTab::DIRECTION_BOTTOM);
    EXPECT_EQ(QXWidgetFactory::getComponentTypeName(again->findComponent("combo")), "combo");
    EXPECT_EQ(QXWidgetFactory::getComponentTypeName(again->findComponent("scroll")), "scroll");
}

TEST_F(WidgetXMLTest, ClonesFindTheirPartsAgain)
{
    auto* view = make<QXView>(root, "view", 0, 0, 100, 100);
    view->initWithEmpty();
    view->setVInverse(true);
    auto* copy = static_cast<QXView*>(view->clone(root));
    EXPECT_TRUE(copy->isVInverse());
    ASSERT_NE(copy->getContent(), nullptr);
    EXPECT_NE(copy->getContent(), view->getContent());
    EXPECT_EQ(copy->getVScroll()->getParent(), copy);
    EXPECT_TRUE(copy->getVScroll()->isVertical());

    auto* tab = make<QXTab>(root, "tab", 0, 0, 100, 100);
    tab->initWithEmpty();
    auto* tabCopy = static_cast<QXTab*>(tab->clone(root));
    EXPECT_EQ(tabCopy->getTabBtnCnt(), 1);
    EXPECT_EQ(tabCopy->getSelectIndex(), 0);
    EXPECT_TRUE(tabCopy->getTabBtn(0)->isSelected());
}

// A widget's layout runs in the draw and announces RESIZE; a listener may
// delete the widget, or its parent, right there. The draw goes on with the
// widgets that are left.
class DrawLifetimeTest : public DoomingWidgetTest {};

TEST_F(DrawLifetimeTest, AResizeListenerMayDeleteWhatIsBeingDrawn)
{
    struct Built {
        QXComponent* resized;
        QXComponent* doomed;
    };
    // A list 100 high of 20 rows of 20 at the top: row 15 is outside the
    // window.
    auto longList = [this](QXComponent* panel) {
        auto* l = make<QXList>(panel, "list", 0, 0, 100, 100);
        l->initWithEmpty();
        QXScroll* horizontal = l->getHScroll();
        l->setHScroll(nullptr);
        l->removeChild(horizontal, true);
        for (int i = 0; i < 20; ++i)
            l->addItem(make<QXCheckBox>(nullptr, "row", 0, 0, 10, 20));
        l->getVScroll()->setCurrVal(0);
        return l;
    };
    struct Case {
        const char* what;
        std::function<Built(QXComponent*)> build;
    };
    const Case cases[] = {
        {"component",
         [this](QXComponent* panel) {
             auto* c = make<QXComponent>(panel, "c", 0, 0, 50, 20);
             return Built{c, c};
         }},
        {"progress bar",
         [this](QXComponent* panel) {
             auto* c = make<QXProgress>(panel, "c", 0, 0, 50, 20);
             c->initWithEmpty();
             return Built{c, c};
         }},
        {"scroll bar",
         [this](QXComponent* panel) {
             auto* c = make<QXScroll>(panel, "c", 0, 0, 50, 20);
             c->initWithEmpty();
             return Built{c, c};
         }},
        {"view",
         [this](QXComponent* panel) {
             auto* c = make<QXView>(panel, "c", 0, 0, 50, 50);
             c->initWithEmpty();
             return Built{c, c};
         }},
        {"list",
         [this](QXComponent* panel) {
             auto* c = make<QXList>(panel, "c", 0, 0, 50, 50);
             c->initWithEmpty();
             return Built{c, c};
         }},
        {"combo",
         [this](QXComponent* panel) {
             auto* c = make<QXCombo>(panel, "c", 0, 0, 50, 20);
             c->initWithEmpty();
             return Built{c, c};
         }},
        {"tree item",
         [this](QXComponent* panel) {
             auto* c = make<QXListItem>(panel, "c", 0, 0, 50, 20);
             c->initWithEmpty();
             return Built{c, c};
         }},
        {"tab",
         [this](QXComponent* panel) {
             auto* c = make<QXTab>(panel, "c", 0, 0, 100, 50);
             c->initWithEmpty();
             return Built{c, c};
         }},
        {"a child deletes its parent",
         [this](QXComponent* panel) {
             auto* parent = make<QXComponent>(panel, "parent", 0, 0, 50, 50);
             auto* child = make<QXComponent>(parent, "child", 0, 0, 10, 10);
             make<QXComponent>(parent, "next", 0, 20, 10, 10);
             return Built{child, parent};
         }},
        {"a track deletes its bar",
         [this](QXComponent* panel) {
             auto* bar = make<QXProgress>(panel, "bar", 0, 0, 50, 20);
             bar->initWithEmpty();
             return Built{bar->getTrack(), bar};
         }},
        {"a row outside the window deletes itself",
         [longList](QXComponent* panel) {
             QXList* l = longList(panel);
             return Built{l->getItem(15), l->getItem(15)};
         }},
        {"a row outside the window deletes its list",
         [longList](QXComponent* panel) {
             QXList* l = longList(panel);
             return Built{l->getItem(15), l};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* panel = make<QXComponent>(root, "panel", 0, 0, 300, 300);
        const Built built = c.build(panel);
        QXComponent* after = make<QXComponent>(panel, "after", 0, 200, 10, 10);
        frame();
        frame();
        sDoomed = built.doomed;
        QXWeakRef<QXComponent> doomed(built.doomed);
        built.resized->addEventListener(QXEvent::RESIZE, QXFunction::fromFunction(&deleteDoomed));
        built.resized->setHeight(built.resized->getHeight() + 5);
        listen(after, {QXEvent::RESIZE});
        after->setHeight(20);
        frame();
        EXPECT_FALSE(doomed);
        // The draw went on past the deleted one to its next sibling.
        EXPECT_EQ(take(), Log{"after:6"});
        EXPECT_EQ(after->getHeight(), 20.0f);
        frame();
        root->removeChild(panel, true);
        sDoomed.reset();
    }
}

}  // namespace
