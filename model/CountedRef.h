#pragma once

#include "core/QXWeakRef.h"

// A counted reference to a shared engine resource (a mesh, a skeleton, a
// texture): one count raised when set, dropped exactly once when replaced or
// let go. It reads null should the resource be deleted anyway, and then
// drops nothing.
template <class T>
class CountedRef {
public:
    CountedRef() = default;
    ~CountedRef() { reset(); }
    CountedRef(const CountedRef&) = delete;
    CountedRef& operator=(const CountedRef&) = delete;

    void reset(T* object = nullptr)
    {
        T* old = mRef.get();
        if (old == object)
            return;
        if (object)
            object->retain();
        mRef.reset(object);
        if (old)
            old->release();
    }

    T* get() const { return mRef.get(); }
    T* operator->() const { return mRef.get(); }
    explicit operator bool() const { return mRef.get() != nullptr; }

private:
    QXWeakRef<T> mRef;
};
