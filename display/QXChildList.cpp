#include "display/QXChildList.h"

#include <cstdio>
#include <cstdlib>
#include <new>

QXChildList::reference QXChildList::slot(size_type i)
{
#if defined(_GLIBCXX_DEBUG) || defined(_GLIBCXX_ASSERTIONS)
    // As the checked vector it stands in for.
    if (i >= mSize) {
        std::fprintf(stderr, "QXChildList: index %zu read in a list of %zu\n", i, mSize);
        std::abort();
    }
#endif
    return at(mBlocks[i >> mShift], i & mMask);
}

QXChildList::operator std::vector<QXDisplayObject*>() const
{
    std::vector<QXDisplayObject*> out;
    out.reserve(mSize);
    for (const Block& block : mBlocks)
        for (size_type j = 0; j < block.count; ++j)
            out.push_back(block.slots[(block.head + j) & mMask]);
    return out;
}

QXChildList::Block QXChildList::makeBlock(size_type slots)
{
    Block block;
    block.slots = std::make_unique<QXDisplayObject*[]>(slots);
    return block;
}

void QXChildList::pushFront(Block& block, QXDisplayObject* child)
{
    block.head = (block.head - 1) & mMask;
    block.slots[block.head] = child;
    ++block.count;
}

QXDisplayObject* QXChildList::popBack(Block& block)
{
    --block.count;
    return block.slots[(block.head + block.count) & mMask];
}

void QXChildList::pushBack(Block& block, QXDisplayObject* child)
{
    block.slots[(block.head + block.count) & mMask] = child;
    ++block.count;
}

QXDisplayObject* QXChildList::popFront(Block& block)
{
    QXDisplayObject* child = block.slots[block.head];
    block.head = (block.head + 1) & mMask;
    --block.count;
    return child;
}

QXChildList::size_type QXChildList::shiftFor(size_type size, size_type shift)
{
    // Blocks of about 6 sqrt(n) slots: moving a slot within a block costs
    // far less than reaching the next block, whose slots lie elsewhere in
    // memory, so a call touches some 3 sqrt(n) slots in a few blocks.
    auto square = [](size_type s) { return (size_type(1) << s) << s; };
    while (size > square(shift) / 32)
        ++shift;
    while (shift > kLeastShift && size < square(shift) / 512)
        --shift;
    return shift;
}

void QXChildList::layOut(const std::vector<QXDisplayObject*>& children, size_type shift)
{
    const size_type slots = size_type(1) << shift;
    std::vector<Block> blocks;
    blocks.reserve((children.size() + slots - 1) / slots);
    for (size_type i = 0; i < children.size(); i += slots) {
        blocks.push_back(makeBlock(slots));
        Block& block = blocks.back();
        for (size_type j = i; j < children.size() && j < i + slots; ++j)
            block.slots[block.count++] = children[j];
    }
    mBlocks.swap(blocks);
    mShift = shift;
    mMask = slots - 1;
    mSize = children.size();
}

void QXChildList::insertAt(size_type position, QXDisplayObject* child)
{
    if (position > mSize)
        position = mSize;
    const size_type shift = shiftFor(mSize + 1, mShift);
    if (shift != mShift)
        layOut(*this, shift);
    if (mBlocks.empty() || mBlocks.back().count == mMask + 1)
        mBlocks.push_back(makeBlock(mMask + 1));
    const size_type b = position >> mShift;
    const size_type local = position & mMask;
    // Each block after the one that takes the child passes its last slot to
    // the front of the next; the last block has room.
    for (size_type k = mBlocks.size() - 1; k > b; --k)
        pushFront(mBlocks[k], popBack(mBlocks[k - 1]));
    Block& block = mBlocks[b];
    // The shorter side of the block moves over by one.
    if (local < block.count / 2) {
        block.head = (block.head - 1) & mMask;
        for (size_type j = 0; j < local; ++j)
            at(block, j) = at(block, j + 1);
    } else {
        for (size_type j = block.count; j > local; --j)
            at(block, j) = at(block, j - 1);
    }
    at(block, local) = child;
    ++block.count;
    ++mSize;
}

void QXChildList::eraseAt(size_type position)
{
    if (position >= mSize)
        return;
    const size_type b = position >> mShift;
    const size_type local = position & mMask;
    Block& block = mBlocks[b];
    if (local < block.count / 2) {
        for (size_type j = local; j > 0; --j)
            at(block, j) = at(block, j - 1);
        block.head = (block.head + 1) & mMask;
    } else {
        for (size_type j = local; j + 1 < block.count; ++j)
            at(block, j) = at(block, j + 1);
    }
    --block.count;
    // Each block after it gives its first slot to the end of the one before.
    for (size_type k = b + 1; k < mBlocks.size(); ++k)
        pushBack(mBlocks[k - 1], popFront(mBlocks[k]));
    --mSize;
    if (mBlocks.back().count == 0)
        mBlocks.pop_back();
    const size_type shift = shiftFor(mSize, mShift);
    if (shift != mShift) {
        try {
            layOut(*this, shift);
        } catch (const std::bad_alloc&) {
            // The blocks stay as they are: larger than the size calls for,
            // never wrong.
        }
    }
}

void QXChildList::clear()
{
    mBlocks.clear();
    mShift = kLeastShift;
    mMask = (size_type(1) << kLeastShift) - 1;
    mSize = 0;
}

void QXChildList::assign(const std::vector<QXDisplayObject*>& children)
{
    layOut(children, shiftFor(children.size(), kLeastShift));
}
