#pragma once

#include <vector>

class QXObject;

// Objects disposed during a frame, deleted together at the end of the
// stage's frame advance so they stay valid for the rest of that frame.
class QXDisposePool {
public:
    static QXDisposePool* instance();

    // Queues the object once; disposing twice before the pass deletes once.
    void add(QXObject* object);
    // Takes out an object that is being deleted directly before the pass.
    void forget(QXObject* object);
    // Deletes every queued object in the order first disposed. Objects
    // disposed by those destructors are deleted in the same pass.
    void deleteCurrent();
    // Last pass at process exit; frees the list.
    void drain();

    // A search of the list by address; the object need not be alive.
    bool contains(const QXObject* object) const;
    int size() const { return static_cast<int>(mObjects.size()); }

    ~QXDisposePool();

private:
    QXDisposePool() = default;

    std::vector<QXObject*> mObjects;
};
