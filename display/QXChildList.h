#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

class QXDisplayObject;

// A container's children in draw order, read as a vector is (an index, a
// size, iterators, a copy into a std::vector) but stored in blocks, each a
// ring of B slots, all full but the last. A child taken out of or put into
// the middle moves at most B slots of its block and one slot of each block
// after it, where a vector moves everything after it: a game that empties
// or rebuilds a holder of n children one at a time pays some sqrt(n) slot
// moves a call instead of n. B follows the size (a power of two near
// 6 sqrt(n)), and reading a child stays two array reads.
class QXChildList {
public:
    using value_type = QXDisplayObject*;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = QXDisplayObject*&;
    using const_reference = QXDisplayObject* const&;

    template <class List, class Ref>
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = QXDisplayObject*;
        using difference_type = std::ptrdiff_t;
        using pointer = std::remove_reference_t<Ref>*;
        using reference = Ref;

        Iterator() = default;
        Iterator(List* list, difference_type at) : mList(list), mAt(at) {}
        // A mutable iterator converts to a constant one.
        template <class OtherList, class OtherRef>
        Iterator(const Iterator<OtherList, OtherRef>& other) : mList(other.list()), mAt(other.at())
        {
        }

        Ref operator*() const { return (*mList)[static_cast<size_type>(mAt)]; }
        Ref operator[](difference_type n) const { return (*mList)[static_cast<size_type>(mAt + n)]; }
        Iterator& operator++()
        {
            ++mAt;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++mAt;
            return before;
        }
        Iterator& operator--()
        {
            --mAt;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator before = *this;
            --mAt;
            return before;
        }
        Iterator& operator+=(difference_type n)
        {
            mAt += n;
            return *this;
        }
        Iterator& operator-=(difference_type n)
        {
            mAt -= n;
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.mAt - b.mAt; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.mAt == b.mAt; }
        friend bool operator!=(const Iterator& a, const Iterator& b) { return a.mAt != b.mAt; }
        friend bool operator<(const Iterator& a, const Iterator& b) { return a.mAt < b.mAt; }
        friend bool operator>(const Iterator& a, const Iterator& b) { return a.mAt > b.mAt; }
        friend bool operator<=(const Iterator& a, const Iterator& b) { return a.mAt <= b.mAt; }
        friend bool operator>=(const Iterator& a, const Iterator& b) { return a.mAt >= b.mAt; }

        List* list() const { return mList; }
        difference_type at() const { return mAt; }

    private:
        List* mList = nullptr;
        difference_type mAt = 0;
    };
    using iterator = Iterator<QXChildList, reference>;
    using const_iterator = Iterator<const QXChildList, const_reference>;

    QXChildList() = default;
    QXChildList(const QXChildList&) = delete;
    QXChildList& operator=(const QXChildList&) = delete;

    size_type size() const { return mSize; }
    bool empty() const { return mSize == 0; }

    reference operator[](size_type i) { return slot(i); }
    const_reference operator[](size_type i) const { return const_cast<QXChildList*>(this)->slot(i); }
    reference front() { return slot(0); }
    const_reference front() const { return (*this)[0]; }
    reference back() { return slot(mSize - 1); }
    const_reference back() const { return (*this)[mSize - 1]; }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, static_cast<difference_type>(mSize)); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, static_cast<difference_type>(mSize)); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The children copied out, in order.
    operator std::vector<QXDisplayObject*>() const;

    void push_back(QXDisplayObject* child) { insertAt(mSize, child); }
    void insertAt(size_type position, QXDisplayObject* child);
    iterator insert(const_iterator position, QXDisplayObject* child)
    {
        insertAt(static_cast<size_type>(position.at()), child);
        return iterator(this, position.at());
    }
    void eraseAt(size_type position);
    iterator erase(const_iterator position)
    {
        eraseAt(static_cast<size_type>(position.at()));
        return iterator(this, position.at());
    }
    void clear();
    // The list's order replaced by children's (a sort done on a copy).
    void assign(const std::vector<QXDisplayObject*>& children);

private:
    struct Block {
        std::unique_ptr<QXDisplayObject*[]> slots;
        size_type head = 0;
        size_type count = 0;
    };

    // The smallest blocks: most containers hold a handful of children.
    static constexpr size_type kLeastShift = 3;

    reference slot(size_type i);
    QXDisplayObject*& at(Block& block, size_type local) { return block.slots[(block.head + local) & mMask]; }
    void pushFront(Block& block, QXDisplayObject* child);
    QXDisplayObject* popBack(Block& block);
    void pushBack(Block& block, QXDisplayObject* child);
    QXDisplayObject* popFront(Block& block);
    static Block makeBlock(size_type slots);
    // Lays children out in blocks of 1 << shift slots, in place of what the
    // list held; nothing changes when that runs out of memory.
    void layOut(const std::vector<QXDisplayObject*>& children, size_type shift);
    // The block size a list of size should have (a power of two near six
    // times its square root), given the one it has: smaller only once the
    // size fell well below where it grew, so that a list that grows and
    // shrinks about one size is not laid out again and again.
    static size_type shiftFor(size_type size, size_type shift);

    std::vector<Block> mBlocks;
    size_type mShift = kLeastShift;
    size_type mMask = (size_type(1) << kLeastShift) - 1;
    size_type mSize = 0;
};
