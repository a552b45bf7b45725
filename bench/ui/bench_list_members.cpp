// Every member of a list and of a tree item, in each form a game calls it
// (from the front and from the back, by index and by item, a selection and
// none), on a holder of n rows and one of 4n, each followed by the frame that
// lays out and draws what the call left (the null device: the engine's own
// cost). Prints the microseconds a call and a frame take at n and at 4n and
// their ratio: a cost that follows the count shows a ratio near 4, one that
// does not near 1. Resident memory after each build.
// Usage: bench_list_members [n [filter]]   (n 16384 by default, the other
// holder 4n; only the figures whose name holds the filter)
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/QXDisposePool.h"
#include "display/QXSprite.h"
#include "display/QXStage.h"
#include "render/null/NullContext.h"
#include "ui/QXCheckBox.h"
#include "ui/QXList.h"
#include "ui/QXListItem.h"
#include "ui/QXScroll.h"
#include "ui/QXUIManager.h"

namespace {

// This thread's processor time: on a loaded machine, the time the thread
// waited for a core would weigh on whichever holder it fell on.
double now()
{
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return static_cast<double>(spec.tv_sec) * 1e6 + static_cast<double>(spec.tv_nsec) / 1e3;
}

double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Scene {
    NullContext context{800, 600};
    QXStage stage;
    QXSprite* root = nullptr;

    Scene()
    {
        stage.setWidth(800);
        stage.setHeight(600);
        stage.init();
        root = QXSprite::createObj();
        stage.addChild(root);
        QXUIManager::init(root);
    }
    ~Scene()
    {
        stage.removeChild(root, true);
        stage.advance();
        QXDisposePool::instance()->drain();
    }
    double frame()
    {
        const double start = now();
        stage.advance();
        stage.renderFrame();
        return (now() - start);
    }
};

QXCheckBox* row()
{
    QXCheckBox* box = QXCheckBox::createObj();
    box->setHeight(20);
    return box;
}

// A holder of rows, with the rows it was built from in order, and a row
// made ahead for the members that add one.
struct ListHolder {
    QXList* list = nullptr;
    std::vector<QXCheckBox*> rows;
    QXCheckBox* spare = nullptr;
};

// Without a content the list only records its items: its own bookkeeping,
// apart from the content's child list.
ListHolder makeList(Scene& scene, int count, bool withContent = true)
{
    ListHolder h;
    h.list = QXList::createObj();
    if (withContent)
        h.list->initWithEmpty();
    h.spare = row();
    h.list->setWidth(300);
    h.list->setHeight(400);
    scene.root->addChild(h.list);
    for (int i = 0; i < count; ++i) {
        h.rows.push_back(row());
        h.list->addItem(h.rows.back());
    }
    if (withContent)
        h.list->getVScroll()->setCurrVal(0);
    for (int i = 0; i < 3; ++i)
        scene.frame();
    return h;
}

struct TreeHolder {
    QXListItem* tree = nullptr;
    std::vector<QXCheckBox*> rows;
    QXCheckBox* spare = nullptr;
};

TreeHolder makeTree(Scene& scene, int count)
{
    TreeHolder h;
    h.tree = QXListItem::createObj();
    h.tree->setHeight(20);
    h.spare = row();
    scene.root->addChild(h.tree);
    for (int i = 0; i < count; ++i) {
        h.rows.push_back(row());
        h.tree->addItem(h.rows.back());
    }
    scene.frame();
    return h;
}

// One figure: the median of rounds of calls, a call's cost and the cost of
// the frame after the round.
struct Figure {
    double call = 0.0;
    double frame = 0.0;
};

double g_clockCost = 0.0;

// What one reading of the clock costs, the least of many.
double clockCost()
{
    double least = 1e30;
    for (int i = 0; i < 2000; ++i) {
        const double a = now();
        least = std::min(least, now() - a);
    }
    return least;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void report(const char* name, const Figure& n, const Figure& n4)
{
    auto ratio = [](double a, double b) { return a > 0.0 ? b / a : 0.0; };
    std::printf("%-44s %10.3f %10.3f %6.2f   %10.1f %10.1f %6.2f\n", name, n.call, n4.call, ratio(n.call, n4.call),
                n.frame, n4.frame, ratio(n.frame, n4.frame));
    std::fflush(stdout);
}

constexpr int kRounds = 5;
constexpr int kCalls = 64;

// call(i) is timed; restore(i) (untimed) puts the holder back as it was.
template <class Holder>
Figure measure(Scene& scene, Holder& h, const std::function<void(Holder&, int)>& call,
               const std::function<void(Holder&, int)>& restore)
{
    // Calls are timed a run of kRun at a time (the clock costs about a
    // microsecond a reading); a call that must be undone is timed alone, less
    // what a reading costs.
    constexpr int kRun = 16;
    std::vector<double> calls;
    std::vector<double> frames;
    for (int round = 0; round < kRounds; ++round) {
        double total = 0.0;
        double frameTotal = 0.0;
        for (int i = 0; i < kCalls; i += kRun) {
            if (restore) {
                for (int k = i; k < i + kRun; ++k) {
                    const double start = now();
                    call(h, k);
                    total += std::max(0.0, now() - start - g_clockCost);
                    // The frame after the first: what the call left to do.
                    if (k == i)
                        frameTotal += scene.frame();
                    restore(h, k);
                }
            } else {
                const double start = now();
                for (int k = i; k < i + kRun; ++k)
                    call(h, k);
                total += now() - start;
                frameTotal += scene.frame();
            }
        }
        calls.push_back(total / kCalls);
        frames.push_back(frameTotal / (kCalls / kRun));
        scene.frame();
    }
    return {median(calls), median(frames)};
}

template <class Holder>
struct Case {
    const char* name;
    std::function<void(Holder&, int)> call;
    std::function<void(Holder&, int)> restore;
};

int g_sink = 0;
const char* g_filter = "";

bool chosen(const char* name)
{
    return std::string(name).find(g_filter) != std::string::npos;
}

std::vector<Case<ListHolder>> listCases()
{
    auto mid = [](ListHolder& h) { return static_cast<int>(h.rows.size() / 2); };
    // A row taken out goes back where it was, untimed.
    auto putBackAt = [](int index) {
        return [index](ListHolder& h, int) {
            const int at = index < 0 ? h.list->numItems() : std::min(index, h.list->numItems());
            h.list->addItem(h.rows[static_cast<std::size_t>(at)], at);
        };
    };
    return {
        {"numItems", [](ListHolder& h, int) { g_sink += h.list->numItems(); }, nullptr},
        {"getItem(front)", [](ListHolder& h, int) { g_sink += h.list->getItem(0) != nullptr; }, nullptr},
        {"getItem(back)", [](ListHolder& h, int) { g_sink += h.list->getItem(h.list->numItems() - 1) != nullptr; },
         nullptr},
        {"getItem(middle)", [mid](ListHolder& h, int) { g_sink += h.list->getItem(mid(h)) != nullptr; }, nullptr},
        {"findItemIndex(front)", [](ListHolder& h, int) { g_sink += h.list->findItemIndex(h.rows.front()); }, nullptr},
        {"findItemIndex(back)", [](ListHolder& h, int) { g_sink += h.list->findItemIndex(h.rows.back()); }, nullptr},
        {"findItemIndex(absent)",
         [](ListHolder& h, int) {
             static QXCheckBox* stranger = row();
             g_sink += h.list->findItemIndex(stranger);
         },
         nullptr},
        {"getSelectItem(none)", [](ListHolder& h, int) { g_sink += h.list->getSelectItem() != nullptr; }, nullptr},
        {"getSelectItemIndex(none)", [](ListHolder& h, int) { g_sink += h.list->getSelectItemIndex(); }, nullptr},
        {"setSelectItemIndex(back)+getSelectItem",
         [](ListHolder& h, int) {
             h.list->setSelectItemIndex(h.list->numItems() - 1);
             g_sink += h.list->getSelectItem() != nullptr;
         },
         [](ListHolder& h, int) { h.list->setSelectItemIndex(-1); }},
        {"getSelectItemIndex(back selected)", [](ListHolder& h, int) { g_sink += h.list->getSelectItemIndex(); },
         nullptr},
        {"setSelectItemIndex(front)", [](ListHolder& h, int) { h.list->setSelectItemIndex(0); }, nullptr},
        {"setSelectItemIndex(back)", [](ListHolder& h, int) { h.list->setSelectItemIndex(h.list->numItems() - 1); },
         nullptr},
        {"setSelectItemIndex(-1)", [](ListHolder& h, int) { h.list->setSelectItemIndex(-1); }, nullptr},
        {"setSelectItem(front)", [](ListHolder& h, int) { h.list->setSelectItem(h.rows.front()); }, nullptr},
        {"setSelectItem(back)", [](ListHolder& h, int) { h.list->setSelectItem(h.rows.back()); }, nullptr},
        {"setSelectItem(nil)", [](ListHolder& h, int) { h.list->setSelectItem(nullptr); }, nullptr},
        {"addItem(present)", [](ListHolder& h, int) { h.list->addItem(h.rows.back()); }, nullptr},
        {"addItem(new, back)", [](ListHolder& h, int) { h.list->addItem(h.spare); },
         [](ListHolder& h, int) { h.list->removeItem(h.spare); }},
        {"addItem(new, front)", [](ListHolder& h, int) { h.list->addItem(h.spare, 0); },
         [](ListHolder& h, int) { h.list->removeItem(h.spare); }},
        {"removeItem(item, back)", [](ListHolder& h, int) { h.list->removeItem(h.rows.back()); }, putBackAt(-1)},
        {"removeItem(item, front)", [](ListHolder& h, int) { h.list->removeItem(h.rows.front()); }, putBackAt(0)},
        {"removeItem(nil, -1)", [](ListHolder& h, int) { h.list->removeItem(nullptr, -1); }, putBackAt(-1)},
        {"removeItem(nil, 0)", [](ListHolder& h, int) { h.list->removeItem(nullptr, 0); }, putBackAt(0)},
        {"removeItem(getItem(numItems()-1))",
         [](ListHolder& h, int) { h.list->removeItem(h.list->getItem(h.list->numItems() - 1)); }, putBackAt(-1)},
        {"setLockItemY(1)", [](ListHolder& h, int i) { h.list->setLockItemY(i % 2); }, nullptr},
        {"frame alone", [](ListHolder&, int) {}, nullptr},
    };
}

std::vector<Case<TreeHolder>> treeCases()
{
    auto putBackAt = [](int index) {
        return [index](TreeHolder& h, int) {
            const int at = index < 0 ? h.tree->numItems() : index;
            h.tree->addItem(h.rows[static_cast<std::size_t>(at)], at);
        };
    };
    return {
        {"tree numItems", [](TreeHolder& h, int) { g_sink += h.tree->numItems(); }, nullptr},
        {"tree getItem(back)", [](TreeHolder& h, int) { g_sink += h.tree->getItem(h.tree->numItems() - 1) != nullptr; },
         nullptr},
        {"tree addItem(present)", [](TreeHolder& h, int) { h.tree->addItem(h.rows.back()); }, nullptr},
        {"tree addItem(new, back)", [](TreeHolder& h, int) { h.tree->addItem(h.spare); },
         [](TreeHolder& h, int) { h.tree->removeItem(h.spare); }},
        {"tree addItem(new, front)", [](TreeHolder& h, int) { h.tree->addItem(h.spare, 0); },
         [](TreeHolder& h, int) { h.tree->removeItem(h.spare); }},
        {"tree removeItem(item, back)", [](TreeHolder& h, int) { h.tree->removeItem(h.rows.back()); }, putBackAt(-1)},
        {"tree removeItem(item, front)", [](TreeHolder& h, int) { h.tree->removeItem(h.rows.front()); }, putBackAt(0)},
        {"tree removeItem(nil, back)", [](TreeHolder& h, int) { h.tree->removeItem(nullptr, h.tree->numItems() - 1); },
         putBackAt(-1)},
        {"tree removeItem(nil, 0)", [](TreeHolder& h, int) { h.tree->removeItem(nullptr, 0); }, putBackAt(0)},
    };
}

// What a whole holder costs per row: built, read through, emptied.
void wholeHolders(int n)
{
    auto perRow = [](int count, const std::function<void(int)>& work) {
        const double start = now();
        work(count);
        return (now() - start) / count;
    };
    for (const char* what : {"list built (addItem each)", "list read (getItem each)", "list cleared from the back",
                             "list removeAllItems", "tree built (addItem each)", "tree removeAllItems"}) {
        if (!chosen(what))
            continue;
        Figure at[2];
        for (int k = 0; k < 2; ++k) {
            const int count = k == 0 ? n : 4 * n;
            Scene scene;
            const std::string name = what;
            if (name.rfind("list", 0) == 0) {
                std::vector<QXCheckBox*> rows;
                for (int i = 0; i < count; ++i)
                    rows.push_back(row());
                QXList* list = QXList::createObj();
                list->initWithEmpty();
                scene.root->addChild(list);
                auto build = [&](int c) {
                    for (int i = 0; i < c; ++i)
                        list->addItem(rows[static_cast<std::size_t>(i)]);
                };
                if (name == "list built (addItem each)") {
                    at[k].call = perRow(count, build);
                } else {
                    build(count);
                    if (name == "list read (getItem each)")
                        at[k].call = perRow(count, [&](int c) {
                            for (int i = 0; i < c; ++i)
                                g_sink += list->getItem(i) != nullptr;
                        });
                    else if (name == "list cleared from the back")
                        at[k].call = perRow(count, [&](int) {
                            while (list->numItems() > 0)
                                list->removeItem(list->getItem(list->numItems() - 1), -1, true);
                        });
                    else
                        at[k].call = perRow(count, [&](int) { list->removeAllItems(true); });
                }
                at[k].frame = scene.frame();
            } else {
                std::vector<QXCheckBox*> rows;
                for (int i = 0; i < count; ++i)
                    rows.push_back(row());
                QXListItem* tree = QXListItem::createObj();
                scene.root->addChild(tree);
                auto build = [&](int c) {
                    for (int i = 0; i < c; ++i)
                        tree->addItem(rows[static_cast<std::size_t>(i)]);
                };
                if (name == "tree built (addItem each)") {
                    at[k].call = perRow(count, build);
                } else {
                    build(count);
                    at[k].call = perRow(count, [&](int) { tree->removeAllItems(); });
                }
                at[k].frame = scene.frame();
                for (QXCheckBox* each : rows)
                    if (!each->getParent())
                        each->dispose();
            }
        }
        report(what, at[0], at[1]);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(16, std::atoi(argv[1])) : 16384;
    if (argc > 2)
        g_filter = argv[2];
    g_clockCost = clockCost();
    std::printf("n = %d, 4n = %d; us a call at n, at 4n, ratio; us a frame after, at n, at 4n, ratio\n", n, 4 * n);
    {
        Scene scene;
        const double before = residentMegabytes();
        ListHolder small = makeList(scene, n);
        const double atN = residentMegabytes();
        ListHolder large = makeList(scene, 4 * n);
        std::printf("resident: %.1f MB before, +%.1f MB for n rows, +%.1f MB for 4n rows\n", before, atN - before,
                    residentMegabytes() - atN);
        // Only the holder measured is drawn: the frame is its own.
        auto on = [&](ListHolder& shown, const Case<ListHolder>& each) {
            small.list->setVisible(&shown == &small);
            large.list->setVisible(&shown == &large);
            return measure<ListHolder>(scene, shown, each.call, each.restore);
        };
        for (const auto& each : listCases()) {
            if (!chosen(each.name))
                continue;
            // Alternate which holder goes first, so neither pays alone for
            // a busy moment of the machine.
            const Figure a = on(small, each);
            const Figure b = on(large, each);
            const Figure b2 = on(large, each);
            const Figure a2 = on(small, each);
            report(each.name, {std::min(a.call, a2.call), std::min(a.frame, a2.frame)},
                   {std::min(b.call, b2.call), std::min(b.frame, b2.frame)});
        }
    }
    {
        // The list's own bookkeeping of the members that add and take away:
        // lists without a content, whose items are only recorded.
        Scene scene;
        ListHolder small = makeList(scene, n, false);
        ListHolder large = makeList(scene, 4 * n, false);
        for (const auto& each : listCases()) {
            const std::string name = each.name;
            if (name.rfind("addItem", 0) != 0 && name.rfind("removeItem", 0) != 0)
                continue;
            const std::string label = name + " [no content]";
            if (!chosen(label.c_str()))
                continue;
            const Figure a = measure<ListHolder>(scene, small, each.call, each.restore);
            const Figure b = measure<ListHolder>(scene, large, each.call, each.restore);
            const Figure b2 = measure<ListHolder>(scene, large, each.call, each.restore);
            const Figure a2 = measure<ListHolder>(scene, small, each.call, each.restore);
            report(label.c_str(), {std::min(a.call, a2.call), std::min(a.frame, a2.frame)},
                   {std::min(b.call, b2.call), std::min(b.frame, b2.frame)});
        }
    }
    {
        Scene scene;
        TreeHolder small = makeTree(scene, n);
        TreeHolder large = makeTree(scene, 4 * n);
        auto on = [&](TreeHolder& shown, const Case<TreeHolder>& each) {
            small.tree->setVisible(&shown == &small);
            large.tree->setVisible(&shown == &large);
            return measure<TreeHolder>(scene, shown, each.call, each.restore);
        };
        for (const auto& each : treeCases()) {
            if (!chosen(each.name))
                continue;
            const Figure a = on(small, each);
            const Figure b = on(large, each);
            const Figure b2 = on(large, each);
            const Figure a2 = on(small, each);
            report(each.name, {std::min(a.call, a2.call), std::min(a.frame, a2.frame)},
                   {std::min(b.call, b2.call), std::min(b.frame, b2.frame)});
        }
    }
    wholeHolders(n);
    std::printf("resident at the end: %.1f MB (%d)\n", residentMegabytes(), g_sink & 1);
    return 0;
}
