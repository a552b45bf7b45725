// The ranked list on its own: a long run of random edits by position and by
// item, each checked against a plain vector doing the same, so that a count,
// a parent link or the index left wrong by one edit shows at the next read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/QXRankedList.h"

namespace {

struct Item {
    int id = 0;
};

void expectSame(const QXRankedList<Item>& list, const std::vector<Item*>& model)
{
    ASSERT_EQ(list.size(), model.size());
    std::size_t i = 0;
    for (Item* item : list) {
        ASSERT_EQ(item, model[i]) << "walk at " << i;
        ++i;
    }
    for (i = 0; i < model.size(); ++i) {
        ASSERT_EQ(list.at(i), model[i]) << "position " << i;
        ASSERT_EQ(list.indexOf(model[i]), static_cast<long>(i)) << "item " << model[i]->id;
    }
    EXPECT_EQ(list.at(model.size()), nullptr);
    EXPECT_EQ(list.front(), model.empty() ? nullptr : model.front());
    EXPECT_EQ(list.back(), model.empty() ? nullptr : model.back());
}

TEST(RankedList, RandomEditsMatchAVector)
{
    std::vector<Item> pool(300);
    for (std::size_t i = 0; i < pool.size(); ++i)
        pool[i].id = static_cast<int>(i);
    QXRankedList<Item> list;
    std::vector<Item*> model;
    std::mt19937 random(7);
    // Raw pointers: the checked containers' iterators would take most of
    // the run.
    auto place = [&](Item* item) { return std::find(model.data(), model.data() + model.size(), item) - model.data(); };
    auto unlisted = [&]() -> Item* {
        for (int tries = 0; tries < 100; ++tries) {
            Item* item = &pool[random() % pool.size()];
            if (!list.contains(item))
                return item;
        }
        return nullptr;
    };
    for (int step = 0; step < 4000; ++step) {
        const unsigned what = random() % 6;
        if (what <= 1) {
            Item* item = unlisted();
            if (!item)
                continue;
            const std::size_t at = random() % (model.size() + 2);
            ASSERT_TRUE(list.insert(at, item));
            model.insert(model.begin() + static_cast<long>(std::min(at, model.size())), item);
            // Listed already: refused, nothing moves.
            EXPECT_FALSE(list.insert(0, item));
        } else if (what == 2 && !model.empty()) {
            Item* item = model[random() % model.size()];
            ASSERT_TRUE(list.erase(item));
            model.erase(model.begin() + place(item));
            EXPECT_FALSE(list.erase(item));
            EXPECT_EQ(list.indexOf(item), -1);
        } else if (what == 3 && !model.empty()) {
            const std::size_t at = random() % model.size();
            ASSERT_EQ(list.eraseAt(at), model[at]);
            model.erase(model.begin() + static_cast<long>(at));
        } else if (what == 4) {
            Item* item = unlisted();
            if (item) {
                ASSERT_TRUE(list.push_back(item));
                model.push_back(item);
            }
        } else if (!model.empty()) {
            // Reads by position one after the other walk from the last one.
            const std::size_t from = random() % model.size();
            for (std::size_t i = from; i < model.size() && i < from + 20; ++i)
                ASSERT_EQ(list.at(i), model[i]);
        }
        if (step % 100 == 0)
            expectSame(list, model);
    }
    expectSame(list, model);
    EXPECT_EQ(list.items(), model);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.indexOf(model.empty() ? nullptr : model[0]), -1);
}

}  // namespace
