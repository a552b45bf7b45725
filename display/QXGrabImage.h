#pragma once

#include "display/QXImage.h"

class QXLayer;
class QXRenderTexture;

// Captures a layer into a render texture and draws it back through a
// full-screen filter (gray, blur, motion blur, warp) with optional bloom and
// depth blur. While it captures, the layer's own draw in the tree is kept
// out (QXLayer::grabbed).
class QXGrabImage : public QXImage {
    QX_DECLARE_TYPE(QXGrabImage)
public:
    static constexpr int kWorkSize = 512;

    QXGrabImage() = default;
    // Frees the render textures it made while the device lives.
    ~QXGrabImage() override;

    static QXGrabImage* instance();

    void render(QXRenderStateStack* stack) override;
    // Sizes outside 1..2048 are ignored; the current size keeps the texture.
    void createTexture(int newWidth, int newHeight);
    // Null lets the render targets' device memory go (made again by the
    // next capture).
    void setTargetLayer(QXLayer* layer);
    // Null once the layer is deleted; the grab then draws nothing.
    QXLayer* getTargetLayer() const { return target.get(); }
    void setPostBloom(bool value) { postBloom = value; }
    bool isPostBloom() const { return postBloom; }
    void setPostDepthBlur(bool value) { postDepthBlur = value; }
    bool isPostDepthBlur() const { return postDepthBlur; }

    // Its render textures are its own: a script's free of one is refused.
    bool releaseHeld(QXObject* held) override;

    QXRenderTexture* grabTexture = nullptr;
    QXWeakRef<QXLayer> target;
    QXRenderTexture* pingTexture = nullptr;
    QXRenderTexture* pongTexture = nullptr;
    // 0 outside the post effects; 1, 2, 3 while they draw into the work textures.
    int postPass = 0;
    bool postBloom = false;
    bool postDepthBlur = false;
    // The world matrix of the draw, taken when a walk reaches the grab (the
    // post passes' own walks included).
    QXMatrix3D matrix;

private:
    QXRenderTexture* makeRenderTexture(int width, int height);
    QXRenderTexture* makeWorkTexture();
    // The layer is this image's parent or one of its ancestors.
    bool liesWithin(const QXLayer* layer) const;
    // The map cycle, the capture, the post passes and the draw.
    void renderCapture(QXRenderStateStack* stack, QXLayer* layer);
    // Draws the target layer into a texture. False when listeners of the
    // walk took away what it was for: the grab, its layer, or the texture.
    bool captureLayer(QXRenderTexture* into, QXLayer* layer);

    // True while this grab renders (runs the map cycle, captures, draws):
    // a grab reached again from there draws nothing.
    bool mRendering = false;
};
