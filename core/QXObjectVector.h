#pragma once

#include <vector>

#include "core/QXObject.h"

// A list of engine objects for scripts. Entries are neither counted nor
// freed; an entry whose object is deleted stays in place and reads null.
class QXObjectVector : public QXObject {
    QX_DECLARE_TYPE(QXObjectVector)
public:
    QXObjectVector() = default;

    void push(QXObject* object) { mObjects.emplace_back(object); }
    // Removes the last entry and answers it; null when empty.
    QXObject* pop();
    QXObject* back() const { return mObjects.empty() ? nullptr : mObjects.back().get(); }
    QXObject* front() const { return mObjects.empty() ? nullptr : mObjects.front().get(); }
    // Index outside 0..size() is ignored.
    void insert(int index, QXObject* object);
    // Index outside the list is ignored.
    void erase(int index);
    void clear() { mObjects.clear(); }
    int size() const { return static_cast<int>(mObjects.size()); }
    // Null when the index is outside the list.
    QXObject* get(int index) const;

private:
    std::vector<QXWeakRef<QXObject>> mObjects;
};
