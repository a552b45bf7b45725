#pragma once

#include "core/QXObject.h"

// Anything the scheduler advances once per frame.
class QXAnimatable : public QXObject {
    QX_DECLARE_TYPE(QXAnimatable)
public:
    QXAnimatable() = default;
    // Takes the object out of the scheduler's set and queue, so the scheduler
    // never holds a pointer to a deleted animatable.
    ~QXAnimatable() override;
    void detachForDelete() override;

    virtual void refresh() {}
    // ms: the frame's elapsed milliseconds, already scaled by the speed.
    virtual void advance(float ms) {}
};
