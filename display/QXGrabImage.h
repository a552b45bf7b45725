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
    QXRenderTexture* makeWorkTexture();
    // The layer is this image's parent or one of its ancestors.
    bool liesWithin(const QXLayer* layer) const;
    // Draws the target layer into a texture with the self-capture guard up.
    void captureLayer(QXRenderTexture* into, QXLayer* layer);

    // True while this grab walks its target layer: a grab placed inside its
    // own target would otherwise capture itself capturing, without end.
    bool mCapturing = false;
};
