#include "display/QXGrabImage.h"

#include "core/ScriptNumber.h"
#include "render/QXMapPasses.h"

#include "display/QXDraw2D.h"
#include "display/QXLayer.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "display/QXStage.h"
#include "render/QXContext.h"
#include "render/QXRenderer.h"

QX_DEFINE_TYPE_SIZED(QXGrabImage, QXImage, 444)

namespace {

void freeRenderTexture(QXRenderTexture*& texture)
{
    if (!texture)
        return;
    texture->dispose();
    delete texture;
    texture = nullptr;
}

}  // namespace

QXGrabImage* QXGrabImage::instance()
{
    static QXGrabImage image;
    image.keepFromScripts();
    return &image;
}

QXGrabImage::~QXGrabImage()
{
    if (texture == grabTexture)
        texture = nullptr;
    // The shared instance goes at process exit, after the device: its
    // textures are then only forgotten, their device objects went with it.
    if (!QXContext::instance)
        return;
    freeRenderTexture(grabTexture);
    freeRenderTexture(pingTexture);
    freeRenderTexture(pongTexture);
}

void QXGrabImage::setTargetLayer(QXLayer* layer)
{
    if (QXLayer* previous = target.get())
        previous->grabbed = false;
    target = layer;
    // Without a target the grab draws nothing, and its render targets (a
    // screen-sized capture and the two work textures: megabytes) would
    // only wait for the idle release. Their objects and sizes stay: the
    // next capture makes the targets again, as after an idle release.
    if (!layer && QXContext::instance) {
        for (QXRenderTexture* held : {grabTexture, pingTexture, pongTexture}) {
            if (held)
                held->dispose();
        }
    }
}

void QXGrabImage::createTexture(int newWidth, int newHeight)
{
    if (newWidth <= 0 || newWidth > QXRenderTexture::kMaxSize || newHeight <= 0 ||
        newHeight > QXRenderTexture::kMaxSize)
        return;
    if (grabTexture && ScriptNumber::toInteger<int>(getWidth()) == newWidth &&
        ScriptNumber::toInteger<int>(getHeight()) == newHeight)
        return;
    if (texture == grabTexture)
        setTexture(nullptr);
    freeRenderTexture(grabTexture);
    grabTexture = new QXRenderTexture();
    grabTexture->create(newWidth, newHeight);
    setTexture(grabTexture);
    setWidth(static_cast<float>(newWidth));
    setHeight(static_cast<float>(newHeight));
}

QXRenderTexture* QXGrabImage::makeWorkTexture()
{
    QXRenderTexture* work = new QXRenderTexture();
    work->create(kWorkSize, kWorkSize);
    work->setColor(0.0f, 0.0f, 0.0f, 1.0f);
    return work;
}

void QXGrabImage::captureLayer(QXRenderTexture* into, QXLayer* layer)
{
    // Only the walks of the target are guarded: the post passes draw this
    // image into the work textures and must reach drawGrabImage.
    mCapturing = true;
    into->draw(layer);
    mCapturing = false;
}

void QXGrabImage::render(QXRenderStateStack* stack)
{
    QXLayer* layer = target.get();
    if (!grabTexture || !layer || mCapturing)
        return;
    matrix = stack->current().matrix;
    if (postPass != 0) {
        drawGrabImage(this, stack);
        return;
    }
    QXMapPasses::renderAll();
    if (!postBloom && !postDepthBlur &&
        (shaderType == SHADER_NULL || (shaderType == SHADER_WARP && !QXRenderer::sWarpRequest))) {
        layer->grabbed = false;
        return;
    }
    if (QXStage* stage = QXStage::instance())
        grabTexture->setColor(stage->clearColor[0], stage->clearColor[1], stage->clearColor[2], stage->clearColor[3]);
    layer->grabbed = false;
    // The draws of the capture raise the request again when they still want
    // the screen warped; drawGrabImage reads it afterwards.
    QXRenderer::sWarpRequest = false;
    captureLayer(grabTexture, layer);
    layer->grabbed = true;

    if (postBloom || postDepthBlur) {
        if (!pingTexture)
            pingTexture = makeWorkTexture();
        if (!pongTexture)
            pongTexture = makeWorkTexture();
        postPass = 1;
        pingTexture->draw(this);
        texture = pingTexture;
        postPass = 2;
        pongTexture->draw(this);
        texture = pongTexture;
        postPass = 3;
        pingTexture->draw(this);
        if (postDepthBlur) {
            layer->grabbed = false;
            QXRenderer::sDepthPass = true;
            captureLayer(pongTexture, layer);
            QXRenderer::sDepthPass = false;
            layer->grabbed = true;
        }
        texture = grabTexture;
        postPass = 0;
    }
    drawGrabImage(this, stack);
    QXDisplayContainer::render(stack);
    // Inside its own target the grab is drawn by the layer's walk: a layer
    // left marked would skip that walk, and the grab with it, from the next
    // frame on. The walk in progress is already past the mark's test.
    if (QXLayer* walked = target.get(); walked && liesWithin(walked))
        walked->grabbed = false;
}

bool QXGrabImage::liesWithin(const QXLayer* layer) const
{
    for (const QXDisplayContainer* at = getParent(); at; at = at->getParent()) {
        if (at == layer)
            return true;
    }
    return false;
}
