// A tab's buttons and pages are children of its containers: what the display
// tree refuses there, the tab neither records nor listens to.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WidgetTestSupport.h"
#include "core/QXUIEvent.h"
#include "display/QXDisplayContainer.h"
#include "tests/support/CostAtScale.h"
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

// A tab filled from a long data file: adding, reading and removing its
// buttons and pages, at either end or in the middle, costs the same with 4n
// of them as with n.
TEST_F(TabPartsTest, EditingAndReadingCostsTheSameHoweverManyTabsThereAre)
{
    static constexpr int kBatch = 48;
    struct Filled {
        QXTab* tab;
        std::vector<QXCheckBox*> freshButtons;
        std::vector<QXComponent*> freshPages;
    };
    auto fill = [&](int n) {
        auto* tab = make<QXTab>(root, "tab", 0, 0, 400, 200);
        make<QXComponent>(tab, "btns", 0, 0, 0, 0);
        make<QXComponent>(tab, "conts", 0, 0, 0, 0);
        tab->checkChildComps();
        Filled f{tab, {}, {}};
        for (int i = 0; i < n; ++i) {
            tab->addTabBtn(make<QXCheckBox>(nullptr, "b", 0, 0, 60, 24));
            tab->addTabCont(make<QXComponent>(nullptr, "c", 0, 0, 50, 50));
        }
        for (int i = 0; i < kBatch; ++i) {
            f.freshButtons.push_back(make<QXCheckBox>(root, "nb", 0, 0, 60, 24));
            f.freshPages.push_back(make<QXComponent>(root, "nc", 0, 0, 50, 50));
        }
        return f;
    };
    Filled small = fill(1000);
    Filled large = fill(4000);
    ASSERT_EQ(large.tab->getTabBtnCnt(), 4000);
    ASSERT_EQ(large.tab->getTabContCnt(), 4000);

    // Where each batch goes: the place for a list of count entries.
    const struct {
        const char* name;
        int (*at)(int count);
    } places[] = {{"front", [](int) { return 0; }},
                  {"middle", [](int count) { return count / 2; }},
                  {"back", [](int count) { return count; }}};
    auto forms = [&](Filled& f) {
        std::vector<costatscale::Form> out;
        QXTab* tab = f.tab;
        for (const auto& place : places) {
            const std::string where = place.name;
            auto at = place.at;
            // Added at the place, then taken out again by item.
            auto buttons = [tab, &f, at] {
                for (QXCheckBox* b : f.freshButtons)
                    tab->addTabBtn(b, at(tab->getTabBtnCnt()));
                for (QXCheckBox* b : f.freshButtons)
                    tab->removeTabBtn(b);
            };
            auto pages = [tab, &f, at] {
                for (QXComponent* c : f.freshPages)
                    tab->addTabCont(c, at(tab->getTabContCnt()));
                for (QXComponent* c : f.freshPages)
                    tab->removeTabCont(c);
            };
            auto read = [tab, at, where] {
                int found = 0;
                for (int k = 0; k < kBatch; ++k) {
                    const int i = std::min(at(tab->getTabBtnCnt()) + k, tab->getTabBtnCnt() - 1);
                    found += tab->getTabBtn(i) != nullptr && tab->getTabCont(i) != nullptr;
                }
                EXPECT_EQ(found, kBatch) << where;
            };
            out.push_back({where + " button add and remove", buttons});
            out.push_back({where + " page add and remove", pages});
            out.push_back({where + " read", read});
            // By index, the pages taken out put back where they were.
            auto taken = std::make_shared<std::vector<std::pair<int, QXComponent*>>>();
            out.push_back({where + " page remove by index",
                           [tab, at, taken] {
                               for (int k = 0; k < kBatch; ++k) {
                                   const int i = std::min(at(tab->getTabContCnt()), tab->getTabContCnt() - 1);
                                   taken->emplace_back(i, tab->getTabCont(i));
                                   tab->removeTabCont(nullptr, i);
                               }
                           },
                           [tab, taken] {
                               for (auto it = taken->rbegin(); it != taken->rend(); ++it)
                                   tab->addTabCont(it->second, it->first);
                               taken->clear();
                           }});
        }
        return out;
    };
    costatscale::expectFlat(forms(small), forms(large));
    // Every form put its tab back as it found it.
    for (const Filled* f : {&small, &large}) {
        const int n = f == &small ? 1000 : 4000;
        EXPECT_EQ(f->tab->getTabBtnCnt(), n);
        EXPECT_EQ(f->tab->getTabContCnt(), n);
        EXPECT_EQ(f->tab->getTabBtn(n), nullptr);
        // Taken out, they hang nowhere: the root frees them with the rest.
        for (QXCheckBox* b : f->freshButtons)
            root->addChild(b, -1);
        for (QXComponent* c : f->freshPages)
            root->addChild(c, -1);
    }
    frame();
}

}  // namespace
