#pragma once

#include "core/QXEventDispatcher.h"

// The input source: keyboard and mouse events are dispatched on it, not on
// the stage. One instance; the platform's input code makes it.
class QXTouchProcessor : public QXEventDispatcher {
public:
    // Null before the input code made its instance and after it is gone.
    static QXTouchProcessor* instance() { return sInstance; }

    // Becomes the instance.
    QXTouchProcessor();
    // Clears the instance when it is this one.
    ~QXTouchProcessor() override;

private:
    static QXTouchProcessor* sInstance;
};
