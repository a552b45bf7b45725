// The ordered items of a list or tree item against a plain vector doing the
// same edits: inserts and removals anywhere, selections, deletions of items
// that sit in two sequences at once, and walks that meet a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ui/QXCheckBox.h"
#include "ui/QXItemSequence.h"

namespace {

// Records what the sequence tells its holder.
struct Recorder : QXItemSequence::Holder {
    std::vector<int> gone;
    int selections = 0;
    void itemGone(int index) override { gone.push_back(index); }
    void itemSelectionChanged(QXCheckBox*) override { ++selections; }
    void itemResized(QXCheckBox*) override {}
};

struct Model {
    Recorder recorder;
    QXItemSequence sequence{&recorder};
    std::vector<QXCheckBox*> items;
};

void expectSame(const Model& m)
{
    ASSERT_EQ(m.sequence.size(), static_cast<int>(m.items.size()));
    std::vector<QXCheckBox*> walked;
    m.sequence.forEach([&walked](int index, QXCheckBox* item) {
        EXPECT_EQ(index, static_cast<int>(walked.size()));
        walked.push_back(item);
    });
    EXPECT_EQ(walked, m.items);
    std::vector<std::pair<int, QXCheckBox*>> holders;
    int firstSelected = -1;
    for (std::size_t i = 0; i < m.items.size(); ++i) {
        ASSERT_EQ(m.sequence.at(static_cast<int>(i)), m.items[i]) << i;
        ASSERT_EQ(m.sequence.indexOf(m.items[i]), static_cast<int>(i)) << i;
        if (m.items[i]->isSelected()) {
            holders.emplace_back(static_cast<int>(i), m.items[i]);
            if (firstSelected < 0)
                firstSelected = static_cast<int>(i);
        }
    }
    int index = -2;
    QXCheckBox* first = m.sequence.firstSelected(&index);
    EXPECT_EQ(index, firstSelected);
    EXPECT_EQ(first, firstSelected < 0 ? nullptr : m.items[static_cast<std::size_t>(firstSelected)]);
    EXPECT_EQ(m.sequence.anySelected(), firstSelected >= 0);
    EXPECT_EQ(m.sequence.selectionHolders(), holders);
    EXPECT_EQ(m.sequence.at(-1), nullptr);
    EXPECT_EQ(m.sequence.at(m.sequence.size()), nullptr);
}

TEST(ItemSequence, EditsAnywhereKeepOrderIndicesAndSelections)
{
    std::mt19937 random(7);
    Model m;
    // Items also held by a second sequence, as an item moved between a tree
    // item and a list may be for a moment.
    Model other;
    std::vector<QXCheckBox*> made;
    for (int step = 0; step < 3000; ++step) {
        const int count = static_cast<int>(m.items.size());
        const int what = static_cast<int>(random() % 10);
        if (what < 4 || count == 0) {
            auto* item = QXCheckBox::createObj();
            made.push_back(item);
            const int at = static_cast<int>(random() % static_cast<unsigned>(count + 1));
            m.sequence.insert(at, item);
            m.items.insert(m.items.begin() + at, item);
            if (random() % 4 == 0) {
                other.sequence.insert(other.sequence.size(), item);
                other.items.push_back(item);
            }
        } else if (what < 7) {
            const int at = static_cast<int>(random() % static_cast<unsigned>(count));
            m.sequence.erase(at);
            m.items.erase(m.items.begin() + at);
        } else if (what < 9) {
            QXCheckBox* item = m.items[random() % m.items.size()];
            item->setSelected(!item->isSelected());
        } else {
            // A deleted item leaves both sequences, each told its index.
            const int at = static_cast<int>(random() % static_cast<unsigned>(count));
            QXCheckBox* item = m.items[static_cast<std::size_t>(at)];
            const auto inOther = std::find(other.items.begin(), other.items.end(), item);
            const int otherAt = inOther == other.items.end() ? -1 : static_cast<int>(inOther - other.items.begin());
            m.recorder.gone.clear();
            other.recorder.gone.clear();
            delete item;
            made.erase(std::find(made.begin(), made.end(), item));
            m.items.erase(m.items.begin() + at);
            EXPECT_EQ(m.recorder.gone, std::vector<int>{at});
            if (otherAt >= 0) {
                other.items.erase(inOther);
                EXPECT_EQ(other.recorder.gone, std::vector<int>{otherAt});
            } else {
                EXPECT_TRUE(other.recorder.gone.empty());
            }
        }
        if (step % 97 == 0 || step < 50) {
            expectSame(m);
            expectSame(other);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
    expectSame(m);
    expectSame(other);
    // Taking all gives them in order and leaves them in no sequence here.
    EXPECT_EQ(m.sequence.takeAll(), m.items);
    EXPECT_EQ(m.sequence.size(), 0);
    for (QXCheckBox* item : m.items)
        EXPECT_FALSE(m.sequence.contains(item));
    m.items.clear();
    expectSame(other);
    for (QXCheckBox* item : made)
        delete item;
    EXPECT_EQ(other.sequence.size(), 0);
}

// A walk that calls out (a frame's layout of each row) may meet a change:
// it takes up at the next index, over the items as they are then.
TEST(ItemSequence, ACursorTakesUpAfterAChange)
{
    Recorder recorder;
    QXItemSequence sequence(&recorder);
    std::vector<QXCheckBox*> items;
    for (int i = 0; i < 8; ++i) {
        items.push_back(QXCheckBox::createObj());
        items.back()->setName(std::string(1, static_cast<char>('a' + i)));
        sequence.insert(i, items.back());
    }
    std::string walked;
    for (QXItemSequence::Cursor cursor(sequence, 0); QXCheckBox* item = cursor.item(); cursor.advance()) {
        walked += item->getName();
        // At c: b (behind the walk) goes, and g (ahead of it) is deleted.
        if (item->getName() == "c") {
            sequence.erase(1);
            delete items[6];
        }
    }
    // After the change the walk goes on at index 3, which holds e now.
    EXPECT_EQ(walked, "abcefh");
    for (QXCheckBox* item : items)
        if (item != items[6])
            delete item;
    EXPECT_EQ(sequence.size(), 0);
}

}  // namespace
