#pragma once

#include "core/QXWeakRef.h"
#include "core/QXXML.h"

// A document in the asset queue's table. The queue parsed it and frees it,
// but a script can delete a cursor it was handed, and that cursor may be the
// document itself: the entry then reads null, so the queue never frees it a
// second time. Reads as the plain pointer callers of the table expect.
class HeldDocument {
public:
    HeldDocument(QXXML* xml = nullptr) : mRef(xml) {}

    // The document, or null once it is gone.
    QXXML* get() const { return mRef.get(); }
    operator QXXML*() const { return mRef.get(); }

private:
    QXWeakRef<QXXML> mRef;
};
