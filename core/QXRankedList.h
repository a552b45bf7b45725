#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

#include "core/QXIdIndex.h"

// An ordered list of distinct items (pointers it does not own, or ids) for
// the lists scripts edit by position and by item: a cut-scene's nodes, an
// affector's records, an effect's particle systems, a scene's records, a
// config's sections. Every such edit
// costs a logarithm of the length instead of a walk or a shift of what
// follows: the position of an item, the item at a position, an insert or an
// erase anywhere.
//
// The items sit in a tree whose nodes count their subtrees (balanced by a
// pseudo-random priority per node, a mix of its number), with a hash index
// from each item to its node.
// Nodes are kept by number in one array, so growing it moves no handle.
// Each item is also linked to its neighbours, so that a walk in order costs
// what a walk of an array does, and reading positions one after the other
// (at(0), at(1), ...) a constant a step: the last position read is kept
// until the list changes.
template <class V>
class QXRankedSequence {
    // What lookups take: a pointer to const for lists of pointers.
    using Key = std::conditional_t<std::is_pointer_v<V>, const std::remove_pointer_t<V>*, V>;

    static constexpr uint32_t kNil = UINT32_MAX;

    struct Node {
        V item{};
        uint32_t left = kNil;
        uint32_t right = kNil;
        uint32_t parent = kNil;
        uint32_t size = 1;
        // The neighbours in list order, so that a walk in order follows one
        // link a step.
        uint32_t before = kNil;
        uint32_t after = kNil;
    };

public:
    QXRankedSequence() = default;
    QXRankedSequence(const QXRankedSequence&) = delete;
    QXRankedSequence& operator=(const QXRankedSequence&) = delete;
    QXRankedSequence(QXRankedSequence&& other) noexcept { swap(other); }
    QXRankedSequence& operator=(QXRankedSequence&& other) noexcept
    {
        if (this != &other) {
            QXRankedSequence().swap(*this);
            swap(other);
        }
        return *this;
    }

    void swap(QXRankedSequence& other) noexcept
    {
        mNodes.swap(other.mNodes);
        std::swap(mIndex, other.mIndex);
        std::swap(mRoot, other.mRoot);
        std::swap(mFirst, other.mFirst);
        std::swap(mLast, other.mLast);
        std::swap(mFree, other.mFree);
        std::swap(mSeed, other.mSeed);
        std::swap(mCursor, other.mCursor);
        std::swap(mCursorAt, other.mCursorAt);
    }

    std::size_t size() const { return sizeOf(mRoot); }
    bool empty() const { return mRoot == kNil; }
    bool contains(Key item) const { return find(item) != kNil; }

    // The position of item, or -1 when it is not listed.
    long indexOf(Key item) const
    {
        const uint32_t node = find(item);
        return node == kNil ? -1 : static_cast<long>(rank(node));
    }

    // The item at index, or none (null, 0) past the end.
    V at(std::size_t index) const
    {
        if (index >= size())
            return V{};
        if (mCursor != kNil && index == mCursorAt + 1) {
            mCursor = nd(mCursor).after;
        } else if (mCursor == kNil || index != mCursorAt) {
            mCursor = nodeAt(index);
        }
        mCursorAt = index;
        return nd(mCursor).item;
    }

    V front() const { return at(0); }
    V back() const { return mLast == kNil ? V{} : nd(mLast).item; }

    // Lists item before position index (an index past the end appends).
    // False, and nothing changes, for a null pointer or an item already
    // listed.
    bool insert(std::size_t index, V item)
    {
        if (isNull(item) || contains(item))
            return false;
        const std::size_t count = size();
        if (index > count)
            index = count;
        // The neighbours it goes between, found before the tree changes.
        const uint32_t after = index < count ? nodeAt(index) : kNil;
        const uint32_t before = index == 0 ? kNil : after != kNil ? nd(after).before : mLast;
        const uint32_t node = make(item);
        nd(node).before = before;
        nd(node).after = after;
        (before == kNil ? mFirst : nd(before).after) = node;
        (after == kNil ? mLast : nd(after).before) = node;
        if (index == count) {
            mRoot = merge(mRoot, node);
        } else {
            uint32_t before = kNil, after = kNil;
            split(mRoot, index, before, after);
            mRoot = merge(merge(before, node), after);
        }
        nd(mRoot).parent = kNil;
        mCursor = kNil;
        return true;
    }

    bool push_back(V item) { return insert(size(), item); }

    // Room for count items in all, so that a load whose size is known takes
    // its blocks once.
    void reserve(std::size_t count)
    {
        // Geometric all the same: loads of a few items each, one after the
        // other, must not move the nodes each time.
        if (count > mNodes.capacity())
            mNodes.reserve(std::max(count, 2 * mNodes.capacity()));
        mIndex.reserve(count, [&](uint32_t id) { return hashOf(nd(id).item); });
    }

    // Takes item out; false when it is not listed.
    bool erase(Key item)
    {
        const uint32_t node = find(item);
        if (node == kNil)
            return false;
        unlink(node);
        return true;
    }

    // Takes the item at index out and answers it (none past the end).
    V eraseAt(std::size_t index)
    {
        if (index >= size())
            return V{};
        V item = at(index);
        unlink(mCursor);
        return item;
    }

    void clear()
    {
        std::vector<Node>().swap(mNodes);
        mIndex.clear();
        mRoot = kNil;
        mFirst = kNil;
        mLast = kNil;
        mFree = kNil;
        mCursor = kNil;
    }

    // The items in order, a copy: for walks that call out to code which may
    // edit the list.
    std::vector<V> items() const
    {
        std::vector<V> out;
        out.reserve(size());
        for (V item : *this)
            out.push_back(item);
        return out;
    }

    // Walks the items in order; the list must not change during the walk.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = V;
        using difference_type = std::ptrdiff_t;
        using pointer = V const*;
        using reference = V;

        const_iterator() = default;
        V operator*() const { return mList->nd(mNode).item; }
        const_iterator& operator++()
        {
            mNode = mList->nd(mNode).after;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const const_iterator& other) const { return mNode != other.mNode; }

    private:
        friend class QXRankedSequence;
        const_iterator(const QXRankedSequence* list, uint32_t node) : mList(list), mNode(node) {}
        const QXRankedSequence* mList = nullptr;
        uint32_t mNode = kNil;
    };

    const_iterator begin() const { return const_iterator(this, mFirst); }
    const_iterator end() const { return const_iterator(this, kNil); }

    // Bytes the list holds (its nodes and its index).
    std::size_t heldBytes() const { return mNodes.capacity() * sizeof(Node) + mIndex.slots() * sizeof(uint32_t); }

private:
    static bool isNull(Key item)
    {
        if constexpr (std::is_pointer_v<V>)
            return item == nullptr;
        else
            return false;
    }

    static std::size_t hashOf(Key item)
    {
        // Addresses are alike in their low bits, numbers in their high ones:
        // mixed, so that the index's slots spread.
        uint64_t x;
        if constexpr (std::is_pointer_v<V>)
            x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item));
        else
            x = static_cast<uint64_t>(item);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }

    // Unchecked: the checked containers of the test build would make every
    // step of a walk down the tree a call.
    Node& nd(uint32_t node) { return mNodes.data()[node]; }
    const Node& nd(uint32_t node) const { return mNodes.data()[node]; }
    std::size_t sizeOf(uint32_t node) const { return node == kNil ? 0 : nd(node).size; }

    uint32_t find(Key item) const
    {
        if (isNull(item))
            return kNil;
        const uint32_t node = mIndex.find(hashOf(item), [&](uint32_t id) { return nd(id).item == item; });
        return node == QXIdIndex::kNone ? kNil : node;
    }

    // The node at index (below the size).
    uint32_t nodeAt(std::size_t index) const
    {
        uint32_t node = mRoot;
        for (;;) {
            const std::size_t left = sizeOf(nd(node).left);
            if (index < left) {
                node = nd(node).left;
            } else if (index == left) {
                return node;
            } else {
                index -= left + 1;
                node = nd(node).right;
            }
        }
    }

    std::size_t rank(uint32_t node) const
    {
        std::size_t r = sizeOf(nd(node).left);
        for (uint32_t parent = nd(node).parent; parent != kNil; parent = nd(node).parent) {
            if (nd(parent).right == node)
                r += sizeOf(nd(parent).left) + 1;
            node = parent;
        }
        return r;
    }

    void pull(uint32_t node)
    {
        Node& n = nd(node);
        n.size = static_cast<uint32_t>(1 + sizeOf(n.left) + sizeOf(n.right));
        if (n.left != kNil)
            nd(n.left).parent = node;
        if (n.right != kNil)
            nd(n.right).parent = node;
    }

    // The first count items of tree into before, the rest into after.
    void split(uint32_t tree, std::size_t count, uint32_t& before, uint32_t& after)
    {
        if (tree == kNil) {
            before = after = kNil;
            return;
        }
        const std::size_t left = sizeOf(nd(tree).left);
        if (left < count) {
            uint32_t rest = kNil;
            split(nd(tree).right, count - left - 1, rest, after);
            nd(tree).right = rest;
            pull(tree);
            before = tree;
        } else {
            uint32_t rest = kNil;
            split(nd(tree).left, count, before, rest);
            nd(tree).left = rest;
            pull(tree);
            after = tree;
        }
    }

    uint32_t merge(uint32_t a, uint32_t b)
    {
        if (a == kNil)
            return b;
        if (b == kNil)
            return a;
        if (priority(a) > priority(b)) {
            const uint32_t right = merge(nd(a).right, b);
            nd(a).right = right;
            pull(a);
            return a;
        }
        const uint32_t left = merge(a, nd(b).left);
        nd(b).left = left;
        pull(b);
        return b;
    }

    uint32_t make(V item)
    {
        // Room first, so that a failed allocation leaves the list whole.
        if (mFree == kNil) {
            if (mNodes.size() >= kNil - 1)
                throw std::bad_alloc();
            if (mNodes.size() == mNodes.capacity())
                mNodes.reserve(mNodes.empty() ? 8 : mNodes.size() * 2);
        }
        auto hashAt = [&](uint32_t id) { return hashOf(nd(id).item); };
        mIndex.reserve(mIndex.size() + 1, hashAt);
        uint32_t node;
        if (mFree != kNil) {
            node = mFree;
            mFree = nd(node).left;
            nd(node) = Node();
        } else {
            node = static_cast<uint32_t>(mNodes.size());
            mNodes.emplace_back();
        }
        nd(node).item = item;
        mIndex.insert(hashOf(item), node, hashAt);
        return node;
    }

    void unlink(uint32_t node)
    {
        const uint32_t before = nd(node).before;
        const uint32_t after = nd(node).after;
        (before == kNil ? mFirst : nd(before).after) = after;
        (after == kNil ? mLast : nd(after).before) = before;
        const uint32_t parent = nd(node).parent;
        const uint32_t joined = merge(nd(node).left, nd(node).right);
        if (joined != kNil)
            nd(joined).parent = parent;
        if (parent == kNil) {
            mRoot = joined;
        } else {
            if (nd(parent).left == node)
                nd(parent).left = joined;
            else
                nd(parent).right = joined;
            for (uint32_t up = parent; up != kNil; up = nd(up).parent)
                --nd(up).size;
        }
        mIndex.erase(hashOf(nd(node).item), node, [&](uint32_t id) { return hashOf(nd(id).item); });
        nd(node) = Node();
        nd(node).left = mFree;
        mFree = node;
        mCursor = kNil;
    }

    // A node's priority, from its number and the list's seed: unrelated to
    // the positions items take, and no field to store.
    uint32_t priority(uint32_t node) const
    {
        uint32_t x = (node ^ mSeed) * 0x9E3779B9u;
        x ^= x >> 16;
        x *= 0x85EBCA6Bu;
        x ^= x >> 13;
        return x;
    }

    std::vector<Node> mNodes;
    QXIdIndex mIndex;
    uint32_t mRoot = kNil;
    uint32_t mFirst = kNil;
    uint32_t mLast = kNil;
    // Freed nodes, chained through their left field.
    uint32_t mFree = kNil;
    // Where the list first lived: differs from run to run, so that no script
    // can choose positions that line up with the priorities.
    uint32_t mSeed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4);
    mutable uint32_t mCursor = kNil;
    mutable std::size_t mCursorAt = 0;
};

// The list of pointers the engine's holders keep.
template <class T>
using QXRankedList = QXRankedSequence<T*>;
