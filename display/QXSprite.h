#pragma once

#include "display/QXDisplayContainer.h"

// The plain container scripts and widgets build on. After its children it
// turns the scissor off when it clipped them.
class QXSprite : public QXDisplayContainer {
    QX_DECLARE_TYPE(QXSprite)
public:
    QXSprite() = default;

    void render(QXRenderStateStack* stack) override;
};
