#pragma once

// Weak references to engine objects. Anything a holder points at without
// owning it (a tween's target, an image's mask, a data slot's object, a
// child cursor's document) is held through QXWeakRef, which reads null
// from the moment the object's destruction reaches QXWeakTarget.
//
// The shared block is created on the first weak reference, so objects that
// are never referenced weakly pay one null pointer. Main thread only, like
// every engine object.
class QXWeakTarget {
public:
    QXWeakTarget() = default;
    // A copy is a different object: it starts without weak references.
    QXWeakTarget(const QXWeakTarget&) {}
    QXWeakTarget& operator=(const QXWeakTarget&) { return *this; }

    struct Block {
        bool alive = true;
        // Dead (alive false) but not yet freed: a delete waiting for the
        // engine to leave the object (QXLifetime).
        bool freed = false;
        int refs = 0;
    };

    // The block that weak references to this object share.
    Block* weakBlock() const;
    // Deletes a block whose object is gone and whose last reference let go.
    // Out of line on purpose: inlined next to the other references' counts,
    // which the optimiser cannot prove above zero, GCC's use-after-free
    // check takes the later reads of a still-held block for reads of a
    // freed one.
    static void freeBlock(Block* block);

protected:
    // Marks the block dead; it goes once the last reference lets go.
    ~QXWeakTarget();
    // Makes every weak reference read null from now on, before the object's
    // memory goes (a delete that waits for the engine to leave the object).
    void expireWeakRefs();

private:
    mutable Block* mWeakBlock = nullptr;
};

template <class T>
class QXWeakRef {
public:
    QXWeakRef() = default;
    QXWeakRef(T* object) { reset(object); }
    QXWeakRef(const QXWeakRef& other) : mObject(other.mObject), mBlock(other.mBlock)
    {
        if (mBlock)
            ++mBlock->refs;
    }
    QXWeakRef(QXWeakRef&& other) noexcept : mObject(other.mObject), mBlock(other.mBlock)
    {
        other.mObject = nullptr;
        other.mBlock = nullptr;
    }
    QXWeakRef& operator=(const QXWeakRef& other)
    {
        if (this != &other) {
            if (other.mBlock)
                ++other.mBlock->refs;
            letGo();
            mObject = other.mObject;
            mBlock = other.mBlock;
        }
        return *this;
    }
    QXWeakRef& operator=(QXWeakRef&& other) noexcept
    {
        if (this != &other) {
            letGo();
            mObject = other.mObject;
            mBlock = other.mBlock;
            other.mObject = nullptr;
            other.mBlock = nullptr;
        }
        return *this;
    }
    QXWeakRef& operator=(T* object)
    {
        reset(object);
        return *this;
    }
    ~QXWeakRef() { letGo(); }

    void reset(T* object = nullptr)
    {
        QXWeakTarget::Block* block = object ? static_cast<const QXWeakTarget*>(object)->weakBlock() : nullptr;
        if (block)
            ++block->refs;
        letGo();
        mObject = object;
        mBlock = block;
    }

    // The object, or null once it is gone (or when none was set).
    T* get() const { return mBlock && mBlock->alive ? mObject : nullptr; }
    // The object until its memory goes, dead or not: the way back from an
    // owned object to its owner, which the owned one must still leave when
    // the owner has been deleted but not yet freed.
    T* untilFreed() const { return mBlock && !mBlock->freed ? mObject : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // True when an object was set and has since been destroyed.
    bool expired() const { return mBlock && !mBlock->alive; }

private:
    void letGo()
    {
        // A dead object waiting for its free still points at the block: it
        // goes with the object's memory, not before.
        if (mBlock && --mBlock->refs == 0 && mBlock->freed)
            QXWeakTarget::freeBlock(mBlock);
        mObject = nullptr;
        mBlock = nullptr;
    }

    T* mObject = nullptr;
    QXWeakTarget::Block* mBlock = nullptr;
};
