#include "ui/QXItemSequence.h"

#include <algorithm>
#include <new>

#include "ui/QXCheckBox.h"

// One item's place in one sequence: a node of the sequence's tree, with the
// counts of its subtree. The item lists its slots (QXCheckBox::mSlots).
struct QXItemSlot {
    QXItemSequence* sequence = nullptr;
    QXCheckBox* item = nullptr;
    QXItemSlot* left = nullptr;
    QXItemSlot* right = nullptr;
    QXItemSlot* up = nullptr;
    std::uint32_t priority = 0;
    // Items, selected items and items a deselection reaches, in the subtree.
    int count = 1;
    int selected = 0;
    int holding = 0;
    bool isSelected = false;
    bool isHolding = false;
    std::uint32_t mark = 0;
};

namespace {

int countOf(const QXItemSlot* slot)
{
    return slot ? slot->count : 0;
}

int selectedOf(const QXItemSlot* slot)
{
    return slot ? slot->selected : 0;
}

int holdingOf(const QXItemSlot* slot)
{
    return slot ? slot->holding : 0;
}

// The counts of slot from its children's, and the children's way up.
void pull(QXItemSlot* slot)
{
    slot->count = 1 + countOf(slot->left) + countOf(slot->right);
    slot->selected = (slot->isSelected ? 1 : 0) + selectedOf(slot->left) + selectedOf(slot->right);
    slot->holding = (slot->isHolding ? 1 : 0) + holdingOf(slot->left) + holdingOf(slot->right);
    if (slot->left)
        slot->left->up = slot;
    if (slot->right)
        slot->right->up = slot;
}

// The first `count` items of tree into a, the rest into b. The depth of the
// recursion is the tree's height: a few dozen levels for a million items.
void split(QXItemSlot* tree, int count, QXItemSlot*& a, QXItemSlot*& b)
{
    if (!tree) {
        a = b = nullptr;
        return;
    }
    if (countOf(tree->left) < count) {
        split(tree->right, count - countOf(tree->left) - 1, tree->right, b);
        a = tree;
    } else {
        split(tree->left, count, a, tree->left);
        b = tree;
    }
    pull(tree);
}

QXItemSlot* merge(QXItemSlot* a, QXItemSlot* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority) {
        a->right = merge(a->right, b);
        pull(a);
        return a;
    }
    b->left = merge(a, b->left);
    pull(b);
    return b;
}

QXItemSlot* leftmost(QXItemSlot* slot)
{
    while (slot && slot->left)
        slot = slot->left;
    return slot;
}

}  // namespace

void QXItemSequence::forget(QXCheckBox* item, QXItemSlot* slot)
{
    std::vector<QXItemSlot*>& slots = item->mSlots;
    slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
}

QXItemSequence::QXItemSequence(Holder* holder) : mHolder(holder) {}

QXItemSequence::~QXItemSequence()
{
    // Allocates nothing: a destructor may run when memory has run out.
    clear();
}

int QXItemSequence::size() const
{
    return countOf(mRoot);
}

QXCheckBox* QXItemSequence::itemOf(const QXItemSlot* slot)
{
    return slot->item;
}

std::uint32_t QXItemSequence::markOf(const QXCheckBox* item) const
{
    const QXItemSlot* slot = slotOf(item);
    return slot ? slot->mark : 0;
}

void QXItemSequence::setMark(const QXCheckBox* item, std::uint32_t mark)
{
    if (QXItemSlot* slot = slotOf(item))
        slot->mark = mark;
}

QXItemSlot* QXItemSequence::slotOf(const QXCheckBox* item) const
{
    if (!item)
        return nullptr;
    // An item is in a handful of sequences at most (usually one).
    for (QXItemSlot* slot : item->mSlots)
        if (slot->sequence == this)
            return slot;
    return nullptr;
}

const QXItemSlot* QXItemSequence::slotAt(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    const QXItemSlot* slot = mRoot;
    while (slot) {
        const int before = countOf(slot->left);
        if (index < before) {
            slot = slot->left;
        } else if (index == before) {
            return slot;
        } else {
            index -= before + 1;
            slot = slot->right;
        }
    }
    return nullptr;
}

QXCheckBox* QXItemSequence::at(int index) const
{
    const QXItemSlot* slot = slotAt(index);
    return slot ? slot->item : nullptr;
}

int QXItemSequence::rankOf(const QXItemSlot* slot)
{
    int rank = countOf(slot->left);
    for (; slot->up; slot = slot->up)
        if (slot == slot->up->right)
            rank += countOf(slot->up->left) + 1;
    return rank;
}

int QXItemSequence::indexOf(const QXCheckBox* item) const
{
    const QXItemSlot* slot = slotOf(item);
    return slot ? rankOf(slot) : -1;
}

std::uint32_t QXItemSequence::nextPriority()
{
    // xorshift32: priorities only need to look random to the order in which
    // a game adds its items.
    mSeed ^= mSeed << 13;
    mSeed ^= mSeed >> 17;
    mSeed ^= mSeed << 5;
    return mSeed;
}

void QXItemSequence::readState(QXItemSlot* slot)
{
    slot->isSelected = slot->item->isSelected();
    slot->isHolding = slot->item->holdsSelection();
}

void QXItemSequence::insert(int index, QXCheckBox* item)
{
    index = std::clamp(index, 0, size());
    auto* slot = new QXItemSlot();
    slot->sequence = this;
    slot->item = item;
    slot->priority = nextPriority();
    readState(slot);
    pull(slot);
    try {
        item->mSlots.push_back(slot);
    } catch (...) {
        delete slot;
        throw;
    }
    QXItemSlot* a = nullptr;
    QXItemSlot* b = nullptr;
    split(mRoot, index, a, b);
    mRoot = merge(merge(a, slot), b);
    mRoot->up = nullptr;
    ++mVersion;
}

void QXItemSequence::eraseSlot(QXItemSlot* slot)
{
    const int index = rankOf(slot);
    QXItemSlot* a = nullptr;
    QXItemSlot* rest = nullptr;
    QXItemSlot* taken = nullptr;
    QXItemSlot* b = nullptr;
    split(mRoot, index, a, rest);
    split(rest, 1, taken, b);
    mRoot = merge(a, b);
    if (mRoot)
        mRoot->up = nullptr;
    forget(slot->item, slot);
    delete slot;
    ++mVersion;
}

void QXItemSequence::erase(int index)
{
    if (const QXItemSlot* slot = slotAt(index))
        eraseSlot(const_cast<QXItemSlot*>(slot));
}

std::vector<QXCheckBox*> QXItemSequence::takeAll()
{
    std::vector<QXCheckBox*> items;
    items.reserve(static_cast<std::size_t>(size()));
    for (const QXItemSlot* each = first(); each; each = next(each))
        items.push_back(each->item);
    clear();
    return items;
}

void QXItemSequence::clear()
{
    // Post-order without recursion or a stack: each slot is freed once both
    // its subtrees are.
    QXItemSlot* slot = mRoot;
    mRoot = nullptr;
    while (slot) {
        if (slot->left) {
            slot = slot->left;
        } else if (slot->right) {
            slot = slot->right;
        } else {
            QXItemSlot* up = slot->up;
            if (up) {
                if (up->left == slot)
                    up->left = nullptr;
                else
                    up->right = nullptr;
            }
            forget(slot->item, slot);
            delete slot;
            slot = up;
        }
    }
    ++mVersion;
}

const QXItemSlot* QXItemSequence::first() const
{
    return leftmost(mRoot);
}

const QXItemSlot* QXItemSequence::next(const QXItemSlot* slot)
{
    if (slot->right)
        return leftmost(slot->right);
    while (slot->up && slot == slot->up->right)
        slot = slot->up;
    return slot->up;
}

QXCheckBox* QXItemSequence::firstSelected(int* index) const
{
    const QXItemSlot* slot = mRoot;
    int before = 0;
    while (slot && slot->selected > 0) {
        if (selectedOf(slot->left) > 0) {
            slot = slot->left;
        } else if (slot->isSelected) {
            if (index)
                *index = before + countOf(slot->left);
            return slot->item;
        } else {
            before += countOf(slot->left) + 1;
            slot = slot->right;
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

bool QXItemSequence::anySelected() const
{
    return selectedOf(mRoot) > 0;
}

std::vector<std::pair<int, QXCheckBox*>> QXItemSequence::selectionHolders() const
{
    std::vector<std::pair<int, QXCheckBox*>> found;
    // In order, going down only where a subtree holds one: the cost is the
    // number found times the tree's height. A step is a subtree whose first
    // item has the index given, or a slot (opened) whose left side is done.
    struct Step {
        const QXItemSlot* slot;
        int index;
        bool opened;
    };
    std::vector<Step> pending;
    if (holdingOf(mRoot) > 0)
        pending.push_back({mRoot, 0, false});
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.opened) {
            if (step.slot->isHolding)
                found.emplace_back(step.index, step.slot->item);
            if (holdingOf(step.slot->right) > 0)
                pending.push_back({step.slot->right, step.index + 1, false});
            continue;
        }
        pending.push_back({step.slot, step.index + countOf(step.slot->left), true});
        if (holdingOf(step.slot->left) > 0)
            pending.push_back({step.slot->left, step.index, false});
    }
    return found;
}

const std::vector<QXCheckBox*>* QXItemSequence::inOrder() const
{
    if (mBlockMade && mBlockVersion == mVersion)
        return &mBlock;
    mBlockMade = false;
    try {
        mBlock.clear();
        mBlock.reserve(static_cast<std::size_t>(size()));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (const QXItemSlot* slot = first(); slot; slot = next(slot))
        mBlock.push_back(slot->item);
    mBlockVersion = mVersion;
    mBlockMade = true;
    return &mBlock;
}

QXItemSequence::Cursor::Cursor(const QXItemSequence& sequence, int index)
    : mSequence(sequence), mBlock(sequence.inOrder()), mIndex(index), mVersion(sequence.version())
{
    if (!mBlock)
        mSlot = sequence.slotAt(index);
}

void QXItemSequence::Cursor::takeUp()
{
    mBlock = nullptr;
    mSlot = mSequence.slotAt(mIndex);
    mVersion = mSequence.version();
}

QXCheckBox* QXItemSequence::Cursor::item()
{
    // After a change the slot or block held may be stale: the place is the
    // index.
    if (mVersion != mSequence.version())
        takeUp();
    if (mBlock)
        return mIndex >= 0 && mIndex < static_cast<int>(mBlock->size()) ? (*mBlock)[static_cast<std::size_t>(mIndex)]
                                                                        : nullptr;
    return mSlot ? mSlot->item : nullptr;
}

void QXItemSequence::Cursor::advance()
{
    ++mIndex;
    if (mVersion != mSequence.version()) {
        takeUp();
        return;
    }
    if (!mBlock && mSlot)
        mSlot = next(mSlot);
}

void QXItemSequence::itemDeleted(QXCheckBox* item)
{
    while (!item->mSlots.empty()) {
        QXItemSlot* slot = item->mSlots.back();
        QXItemSequence* sequence = slot->sequence;
        const int index = rankOf(slot);
        sequence->eraseSlot(slot);
        sequence->mHolder->itemGone(index);
    }
}

void QXItemSequence::refresh(QXCheckBox* item)
{
    for (QXItemSlot* slot : item->mSlots) {
        readState(slot);
        for (QXItemSlot* each = slot; each; each = each->up)
            pull(each);
    }
}

void QXItemSequence::selectionChanged(QXCheckBox* item)
{
    refresh(item);
    // Holders only set flags and read their own items again: no sequence
    // changes under the walk. Nothing is copied either, as this runs from a
    // destructor too.
    for (std::size_t i = 0; i < item->mSlots.size(); ++i)
        item->mSlots[i]->sequence->mHolder->itemSelectionChanged(item);
}

void QXItemSequence::heightChanged(QXCheckBox* item)
{
    for (std::size_t i = 0; i < item->mSlots.size(); ++i)
        item->mSlots[i]->sequence->mHolder->itemResized(item);
}
