#pragma once

#include "render/scene/QXOffscreenMap.h"

// The scene as seen from below a water surface, which the water draw mixes
// in. Cleared to white with alpha 0 (nothing reflected).
class QXReflectionMap : public QXOffscreenMap {
public:
    // The one map of the run, made on first use.
    static QXReflectionMap* instance();

private:
    QXReflectionMap() : QXOffscreenMap(0.0f) {}
};
