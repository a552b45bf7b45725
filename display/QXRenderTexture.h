#pragma once

#include "display/QXRenderStateStack.h"
#include "display/QXSubTexture.h"

class QXDisplayObject;
class QXObjectVector;

// A texture that display objects are drawn into. It owns its render target
// and its own render-state stack; the target is made on the first draw and,
// like any texture, released when idle or on device loss.
class QXRenderTexture : public QXSubTexture {
public:
    static constexpr int kMaxSize = 2048;

    QXRenderTexture() : QXSubTexture(0, 0, 0) {}

    // Sizes outside 1..2048 are ignored. A second create replaces the
    // render target and frees the first.
    void create(int newWidth, int newHeight);
    bool uploadGPU() override;
    // Leaves the GPU manager and releases the render target; the object and
    // its size stay, so a later draw makes the target again.
    void dispose() override;
    // Draws displayObject, then each display object of filters, into the
    // texture inside the caller's frame; later draws go to the back buffer.
    void draw(QXDisplayObject* displayObject, QXObjectVector* filters = nullptr);
    void setColor(float red, float green, float blue, float alpha = 1.0f);

    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    QXRenderStateStack renderState;
};
