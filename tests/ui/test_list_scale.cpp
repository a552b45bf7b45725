// A list filled from a data file of thousands of rows, and a tree item with
// as many children: every member costs the same on a holder of n items and
// of 4n, in every form a game calls it (from the front, the middle and the
// back, by index and by item, with a selection and without). The items were
// searched, counted and reached through a walk of all of them, so filling a
// list of n, reading it or emptying it cost n squared.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "tests/support/CostAtScale.h"
#include "ui/QXCheckBox.h"
#include "ui/QXList.h"
#include "ui/QXListItem.h"
#include "ui/QXScroll.h"

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A holder of rows: a list (with its content, or without one: then the list
// only records its items, and what is timed is its own bookkeeping apart
// from the content's child list) or a tree item.
struct Holder {
    QXList* list = nullptr;
    QXListItem* tree = nullptr;
    std::vector<QXCheckBox*> rows;
    QXCheckBox* spare = nullptr;
    QXCheckBox* stranger = nullptr;

    int count() const { return list ? list->numItems() : tree->numItems(); }
    QXCheckBox* at(int i) const { return list ? list->getItem(i) : tree->getItem(i); }
    void add(QXCheckBox* item, int index = -1)
    {
        if (list)
            list->addItem(item, index);
        else
            tree->addItem(item, index);
    }
    void remove(QXCheckBox* item, int index = -1)
    {
        if (list)
            list->removeItem(item, index);
        else
            tree->removeItem(item, index);
    }
};

enum class Kind { ListWithContent, ListOnly, Tree };

QXCheckBox* freshRow()
{
    QXCheckBox* row = QXCheckBox::createObj();
    row->setHeight(20);
    return row;
}

Holder makeHolder(QXDisplayContainer* root, Kind kind, int count)
{
    Holder h;
    if (kind == Kind::Tree) {
        h.tree = QXListItem::createObj();
        root->addChild(h.tree, -1);
    } else {
        h.list = QXList::createObj();
        if (kind == Kind::ListWithContent)
            h.list->initWithEmpty();
        root->addChild(h.list, -1);
    }
    for (int i = 0; i < count; ++i) {
        h.rows.push_back(freshRow());
        h.add(h.rows.back());
    }
    h.spare = freshRow();
    h.stranger = freshRow();
    root->addChild(h.stranger, -1);
    return h;
}

// One form: a call timed, and what puts the holder back as it was (untimed).
struct Form {
    const char* name;
    std::function<void(Holder&)> call;
    std::function<void(Holder&)> restore;
};

QXCheckBox* middle(const Holder& h)
{
    return h.rows[h.rows.size() / 2];
}

std::vector<Form> readForms()
{
    return {
        {"numItems", [](Holder& h) { h.count(); }, nullptr},
        {"getItem front", [](Holder& h) { h.at(0); }, nullptr},
        {"getItem middle", [](Holder& h) { h.at(h.count() / 2); }, nullptr},
        {"getItem back", [](Holder& h) { h.at(h.count() - 1); }, nullptr},
        {"findItemIndex front", [](Holder& h) { h.list->findItemIndex(h.rows.front()); }, nullptr},
        {"findItemIndex middle", [](Holder& h) { h.list->findItemIndex(middle(h)); }, nullptr},
        {"findItemIndex back", [](Holder& h) { h.list->findItemIndex(h.rows.back()); }, nullptr},
        {"findItemIndex absent", [](Holder& h) { h.list->findItemIndex(h.stranger); }, nullptr},
        {"getSelectItem, none", [](Holder& h) { h.list->getSelectItem(); }, nullptr},
        {"getSelectItemIndex, none", [](Holder& h) { h.list->getSelectItemIndex(); }, nullptr},
        {"setSelectItemIndex front", [](Holder& h) { h.list->setSelectItemIndex(0); },
         [](Holder& h) { h.list->setSelectItemIndex(-1); }},
        {"setSelectItemIndex back then getSelectItemIndex",
         [](Holder& h) {
             h.list->setSelectItemIndex(h.list->numItems() - 1);
             h.list->getSelectItemIndex();
         },
         [](Holder& h) { h.list->setSelectItemIndex(-1); }},
        {"setSelectItemIndex -1, none selected", [](Holder& h) { h.list->setSelectItemIndex(-1); }, nullptr},
        {"setSelectItem middle then getSelectItem",
         [](Holder& h) {
             h.list->setSelectItem(middle(h));
             h.list->getSelectItem();
         },
         [](Holder& h) { h.list->setSelectItem(nullptr); }},
        {"setSelectItem absent", [](Holder& h) { h.list->setSelectItem(h.stranger); }, nullptr},
        {"addItem of an item held", [](Holder& h) { h.add(h.rows.back()); }, nullptr},
    };
}

std::vector<Form> editForms()
{
    // A row taken out goes back to its place; a row added leaves again.
    auto putBack = [](int place) {
        return [place](Holder& h) {
            const std::size_t at = place < 0 ? h.rows.size() - 1 : place == 0 ? 0 : h.rows.size() / 2;
            h.add(h.rows[at], static_cast<int>(at));
        };
    };
    auto takeSpare = [](Holder& h) { h.remove(h.spare); };
    return {
        {"addItem back", [](Holder& h) { h.add(h.spare); }, takeSpare},
        {"addItem front", [](Holder& h) { h.add(h.spare, 0); }, takeSpare},
        {"addItem middle", [](Holder& h) { h.add(h.spare, h.count() / 2); }, takeSpare},
        {"removeItem front item", [](Holder& h) { h.remove(h.rows.front()); }, putBack(0)},
        {"removeItem middle item", [](Holder& h) { h.remove(middle(h)); }, putBack(1)},
        {"removeItem back item", [](Holder& h) { h.remove(h.rows.back()); }, putBack(-1)},
        {"removeItem by index 0", [](Holder& h) { h.remove(nullptr, 0); }, putBack(0)},
        {"removeItem by the last index", [](Holder& h) { h.remove(nullptr, h.count() - 1); }, putBack(-1)},
    };
}

class ListScaleTest : public WidgetTest {
protected:
    // The quickest of several batches on each holder, in this thread's time,
    // the two holders taking turns: a loaded machine only adds.
    void expectFlat(Kind kind, const std::vector<Form>& forms)
    {
        constexpr int kSmall = 1024;
        constexpr int kBatch = 32;
        constexpr int kRuns = 5;
        Holder small = makeHolder(root, kind, kSmall);
        Holder large = makeHolder(root, kind, 4 * kSmall);
        auto batch = [&](Holder& h, const Form& form) {
            if (!form.restore) {
                const double started = threadSeconds();
                for (int i = 0; i < kBatch; ++i)
                    form.call(h);
                return threadSeconds() - started;
            }
            double spent = 0.0;
            for (int i = 0; i < kBatch; ++i) {
                const double started = threadSeconds();
                form.call(h);
                spent += threadSeconds() - started;
                if (form.restore)
                    form.restore(h);
            }
            return spent;
        };
        for (const Form& form : forms) {
            if (!small.list && std::string(form.name).find("Select") != std::string::npos)
                continue;
            if (!small.list && std::string(form.name).find("findItemIndex") != std::string::npos)
                continue;
            double atN = 1e30;
            double at4N = 1e30;
            for (int run = 0; run < kRuns; ++run) {
                atN = std::min(atN, batch(small, form));
                at4N = std::min(at4N, batch(large, form));
            }
            // A walk of the holder shows four times; a lookup a little more
            // than one. A cost below a microsecond a call at 4n is no walk
            // of thousands of rows, whatever its ratio.
            const double perCall4N = at4N / kBatch;
            std::printf("%s: %.2f us at n, %.2f us at 4n\n", form.name, atN / kBatch * 1e6, perCall4N * 1e6);
            EXPECT_TRUE(at4N < 2.5 * atN || perCall4N < 1e-6)
                << form.name << ": " << atN / kBatch * 1e6 << " us a call at n, " << perCall4N * 1e6 << " us at 4n";
            ASSERT_EQ(small.count(), kSmall) << form.name;
            ASSERT_EQ(large.count(), 4 * kSmall) << form.name;
        }
        // What no container holds is not freed with the tree under root.
        for (Holder* h : {&small, &large}) {
            h->rows.push_back(h->spare);
            for (QXCheckBox* each : h->rows) {
                if (!each->getParent()) {
                    each->dispose();
                    delete each;
                }
            }
        }
    }
};

TEST_F(ListScaleTest, ReadsAndSelectionsCostTheSameAtNAnd4N)
{
    expectFlat(Kind::ListWithContent, readForms());
}

TEST_F(ListScaleTest, AddingAndRemovingCostTheSameAtNAnd4N)
{
    expectFlat(Kind::ListOnly, editForms());
}

TEST_F(ListScaleTest, ATreeItemsReadsAndAddsCostTheSameAtNAnd4N)
{
    std::vector<Form> forms;
    for (const Form& form : readForms())
        if (std::string(form.name).rfind("numItems", 0) == 0 || std::string(form.name).rfind("getItem", 0) == 0 ||
            std::string(form.name).rfind("addItem", 0) == 0)
            forms.push_back(form);
    for (const Form& form : editForms())
        if (std::string(form.name).rfind("addItem", 0) == 0)
            forms.push_back(form);
    expectFlat(Kind::Tree, forms);
}

// A scroll step with locked rows or cells moves what is drawn: the locked
// rows and the locked cells of the rows in the window, however many rows the
// list holds. Rows coming into view take the locks where the scroll stands.
TEST_F(ListScaleTest, AScrollStepWithLocksCostsTheRowsShown)
{
    const struct {
        const char* name;
        int lockX, lockY;
    } locks[] = {{"locked row", 0, 1}, {"locked cell", 1, 0}, {"both", 1, 2}};
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.name);
        auto makeList = [&](int rows) {
            QXList* l = QXList::createObj();
            l->initWithEmpty();
            l->setWidth(200);
            l->setHeight(100);
            root->addChild(l, -1);
            for (int i = 0; i < rows; ++i) {
                QXCheckBox* row = freshRow();
                for (const char* name : {"c0", "c1", "c2"})
                    row->addChild(make<QXComponent>(nullptr, name, 7.0f + 100.0f * (name[1] - '0'), 0, 100, 20), -1);
                row->setWidth(300);
                l->addItem(row, -1);
            }
            l->setLockItemX(lock.lockX);
            l->setLockItemY(lock.lockY);
            frame();
            return l;
        };
        QXList* small = makeList(1000);
        QXList* large = makeList(4000);
        auto steps = [](QXList* l) {
            return std::vector<costatscale::Form>{{"scroll steps", [l] {
                                                       for (int k = 0; k < 40; ++k)
                                                           l->getVScroll()->setPercent(0.1f *
                                                                                       static_cast<float>(k % 10));
                                                   }}};
        };
        costatscale::expectFlat(steps(small), steps(large));
        for (QXList* l : {small, large}) {
            l->getVScroll()->setPercent(0.5f);
            // The window's left edge in the row; the cells stand 7 past
            // their places until the locks move them.
            const float left = -l->getContent()->x;
            const int first = l->getShownFirst();
            ASSERT_GT(first, lock.lockY);
            // Every row drawn, the locked ones and those just come into view.
            std::vector<int> drawn;
            for (int i = 0; i < lock.lockY; ++i)
                drawn.push_back(i);
            for (int i = first; i < l->getShownEnd(); ++i)
                drawn.push_back(i);
            for (int i : drawn) {
                QXCheckBox* row = l->getItem(i);
                // By name: a locked cell's z order moves it among the children.
                EXPECT_EQ(row->getChild("c0")->x, lock.lockX > 0 ? left : 7.0f) << "row " << i;
                EXPECT_EQ(row->getChild("c1")->x, 107.0f) << "row " << i;
                EXPECT_EQ(row->culled, false) << "row " << i;
            }
            for (int i = 0; i < lock.lockY; ++i)
                EXPECT_EQ(l->getItem(i)->y + l->getContent()->y, 20.0f * static_cast<float>(i)) << "row " << i;
        }
        root->removeChild(small, true);
        root->removeChild(large, true);
    }
}

}  // namespace
