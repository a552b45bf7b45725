#pragma once

#include "core/QXObject.h"

#include <vector>

// A plain list of type records for scripts (the type filters of picking).
class QXTypeVector {
public:
    void push(const QXObject::Type* type) { mTypes.push_back(type); }
    void pop()
    {
        if (!mTypes.empty())
            mTypes.pop_back();
    }
    // Inserts before index; indices outside 0 .. size are clamped.
    void insert(int index, const QXObject::Type* type);
    void erase(int index);
    // The record at index, or null outside 0 .. size - 1.
    const QXObject::Type* get(int index) const;
    void clear() { mTypes.clear(); }
    int size() const { return static_cast<int>(mTypes.size()); }

    // True when the record itself is in the list.
    bool contains(const QXObject::Type* type) const;
    // True when the record or one of its parents is in the list.
    bool containsChainOf(const QXObject::Type* type) const;

    const std::vector<const QXObject::Type*>& types() const { return mTypes; }

private:
    std::vector<const QXObject::Type*> mTypes;
};
