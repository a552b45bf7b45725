#pragma once

#include <memory>
#include <vector>

#include "display/QXRenderStateStack.h"
#include "display/QXSubTexture.h"
#include "render/QXBitmapData.h"

class QXDisplayObject;
class QXObjectVector;

// A texture that display objects are drawn into. It owns its render target
// and its own render-state stack; the target is made on the first draw and,
// like any texture, released when idle or on device loss. Its picture is
// not lost with it: it is read back before the target goes and put back
// when the target is made again, so what was drawn once still shows after
// the window is resized, minimised, restored or put in full screen.
//
// A draw reaches scripts (a widget's RESIZE while it is laid out), which may
// make the texture again, dispose it, delete it or draw into it: what the
// device draws into stays until the draw ends, and a draw into a texture
// that is drawing is refused.
class QXRenderTexture : public QXSubTexture {
public:
    static constexpr int kMaxSize = 2048;
    // Draws into render textures inside one another's draws: the grab image
    // inside a drawn tree, and the maps inside the grab's draw, go a few
    // deep. More is a listener of a draw starting draws without end.
    static constexpr int kMostNestedDraws = 8;

    QXRenderTexture() : QXSubTexture(0, 0, 0) {}
    // Images of the target still queued are drawn from it before it goes.
    ~QXRenderTexture() override;

    // Sizes outside 1..2048 are ignored. A second create replaces the
    // render target and frees the first (after the draw running into it);
    // the new one keeps the part of the picture that fits, from the top
    // left, and the clear colour where the old one did not reach. One made
    // while the texture draws into the old target starts blank.
    void create(int newWidth, int newHeight);
    bool uploadGPU() override;
    // Keeps the picture, then lets the render target go.
    void releaseGPU() override;
    // Leaves the GPU manager and releases the render target, picture and
    // all; the object and its size stay, so a later draw makes the target
    // again. Asked for while the texture draws, it happens when the draw
    // ends.
    void dispose() override;
    // Draws displayObject, then each display object of filters, into the
    // texture inside the caller's frame; later draws go where draws went
    // when it started (the back buffer, or the texture of a draw this one
    // runs inside).
    // Nothing happens while this texture is drawing already, or when
    // kMostNestedDraws draws are running.
    void draw(QXDisplayObject* displayObject, QXObjectVector* filters = nullptr);
    void setColor(float red, float green, float blue, float alpha = 1.0f);
    bool isDrawing() const { return mDrawing; }

    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    QXRenderStateStack renderState;

private:
    // Frees targets replaced while drawing and runs a dispose asked for then.
    void afterDraw();
    static void freeTarget(QXTexture* old);
    // The picture of the current target (read back, or the one kept while it
    // has no device object); null when there is none.
    std::unique_ptr<QXBitmapData> takePicture();

    bool mDrawing = false;
    bool mDisposeAfterDraw = false;
    // Targets replaced while the texture drew into them.
    std::vector<QXTexture*> mRetired;
    // The picture the target held when its device object went, until the
    // next upload puts it back.
    std::unique_ptr<QXBitmapData> mKept;

    static int sNestedDraws;
};
