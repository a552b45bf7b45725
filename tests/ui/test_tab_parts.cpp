// A tab's buttons and pages are children of its containers: what the display
// tree refuses there, the tab neither records nor listens to.
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "core/QXUIEvent.h"
#include "display/QXDisplayContainer.h"
#include "ui/QXCheckBox.h"
#include "ui/QXTab.h"

namespace {

class TabPartsTest : public WidgetTest {};

int levelsAbove(const QXDisplayObject* node)
{
    int levels = 0;
    for (; node; node = node->getParent())
        ++levels;
    return levels;
}

// A button hung under root with a chain below it that ends at the deepest
// level the tree allows: any deeper place is refused.
TEST_F(TabPartsTest, APartTooDeepForTheContainersStaysWhereItIs)
{
    auto* tab = make<QXTab>(root, "tab", 100, 100, 400, 200);
    auto* btns = make<QXComponent>(tab, "btns", 0, 0, 0, 0);
    auto* conts = make<QXComponent>(tab, "conts", 0, 0, 0, 0);
    make<QXCheckBox>(btns, "b1", 0, 0, 60, 24);
    make<QXComponent>(conts, "c1", 0, 0, 50, 50);
    tab->checkChildComps();
    frame();
    ASSERT_EQ(tab->getTabBtnCnt(), 1);
    ASSERT_EQ(tab->getTabContCnt(), 1);

    auto* deep = make<QXCheckBox>(root, "deep", 0, 0, 60, 24);
    QXDisplayContainer* bottom = deep;
    while (levelsAbove(bottom) < QXDisplayContainer::kMostLevels) {
        QXSprite* next = QXSprite::createObj();
        ASSERT_GE(bottom->addChild(next, -1), 0);
        bottom = next;
    }
    QXSprite* past = QXSprite::createObj();
    EXPECT_EQ(bottom->addChild(past, -1), -1) << "the chain is not at the bound";
    past->dispose();
    ASSERT_LT(btns->addChild(deep, -1), 0);

    tab->addTabBtn(deep);
    tab->addTabCont(deep);
    EXPECT_EQ(tab->getTabBtnCnt(), 1);
    EXPECT_EQ(tab->getTabContCnt(), 1);
    EXPECT_EQ(deep->getParent(), root);
    EXPECT_TRUE(deep->isVisible());
    // Listeners added in a tick are applied at the start of the next.
    tick(0);
    EXPECT_LT(deep->findListener(QXUIEvent::CHANGE, QXFunction::fromMethod(tab, &QXTab::onButtonChange)), 0);
    EXPECT_LT(deep->findListener(QXEvent::RESIZE, QXFunction::fromMethod(tab, &QXTab::onButtonResize)), 0);
    frame();
}

// Two tabs may share a buttons container: the tab that takes a button from
// the other keeps it in that container, where the other's letting go would
// have taken it out.
TEST_F(TabPartsTest, ATabSharingTheOthersContainerKeepsWhatItTakes)
{
    auto* first = make<QXTab>(root, "first", 100, 100, 400, 200);
    auto* btns = make<QXComponent>(first, "btns", 0, 0, 0, 0);
    make<QXComponent>(first, "conts", 0, 0, 0, 0);
    auto* button = make<QXCheckBox>(btns, "b1", 0, 0, 60, 24);
    first->checkChildComps();
    ASSERT_EQ(first->getTabBtnCnt(), 1);
    auto* second = make<QXTab>(root, "second", 100, 400, 400, 200);
    second->setBtns(btns);

    second->addTabBtn(button);
    EXPECT_EQ(first->getTabBtnCnt(), 0);
    ASSERT_EQ(second->getTabBtnCnt(), 1);
    EXPECT_EQ(second->getTabBtn(0), button);
    EXPECT_EQ(button->getParent(), btns);
    frame();
}

}  // namespace
