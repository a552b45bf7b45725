#pragma once

#include "render/scene/QXOffscreenMap.h"

// The scene as the light sees it: shadow-casting entities write their depth
// into it in the shadow-map pass, and the lit passes darken what lies behind
// that depth. Cleared to opaque white (nothing casts).
class QXShadowMap : public QXOffscreenMap {
public:
    // The one map of the run, made on first use.
    static QXShadowMap* instance();

private:
    QXShadowMap() : QXOffscreenMap(1.0f) {}
};
