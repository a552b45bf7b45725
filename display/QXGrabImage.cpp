#include "display/QXGrabImage.h"

#include "core/QXLifetime.h"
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
    QXLifetime::free(texture);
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
    // next capture makes the targets again, as after an idle release. A
    // texture the grab is drawing into lets its target go when that draw
    // ends.
    if (!layer && QXContext::instance) {
        for (QXRenderTexture* held : {grabTexture, pingTexture, pongTexture}) {
            if (held)
                held->dispose();
        }
    }
}

bool QXGrabImage::releaseHeld(QXObject* held)
{
    // The render textures are the grab's alone; no script reaches them, and
    // none may free them.
    (void)held;
    return false;
}

QXRenderTexture* QXGrabImage::makeRenderTexture(int size, int otherSize)
{
    auto* made = new QXRenderTexture();
    made->setHolder(this);
    made->create(size, otherSize);
    return made;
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
    // A listener that runs while the grab captures its layer (a widget's
    // RESIZE) may ask for this: the texture being drawn into then stays
    // until that draw is over.
    if (QXRenderTexture* old = grabTexture) {
        grabTexture = nullptr;
        old->dispose();
        QXLifetime::free(old);
    }
    grabTexture = makeRenderTexture(newWidth, newHeight);
    setTexture(grabTexture);
    setWidth(static_cast<float>(newWidth));
    setHeight(static_cast<float>(newHeight));
}

QXRenderTexture* QXGrabImage::makeWorkTexture()
{
    QXRenderTexture* work = makeRenderTexture(kWorkSize, kWorkSize);
    work->setColor(0.0f, 0.0f, 0.0f, 1.0f);
    return work;
}

bool QXGrabImage::captureLayer(QXRenderTexture* into, QXLayer* layer)
{
    // The walk reaches scripts (a widget's RESIZE), which may delete the
    // grab or its layer, give it another layer or make its texture again:
    // what the capture was for is gone then.
    QXWeakRef<QXGrabImage> self(this);
    QXWeakRef<QXLayer> walked(layer);
    QXRenderTexture* capture = grabTexture;
    into->draw(layer);
    return self && walked && target.get() == layer && grabTexture == capture;
}

void QXGrabImage::render(QXRenderStateStack* stack)
{
    QXLayer* layer = target.get();
    if (!grabTexture || !layer)
        return;
    // Inside its own render the grab draws nothing: its capture walks it
    // when it lies in its own target, and the map cycle draws it when it
    // lies in a map's target. Capturing there would capture itself
    // capturing, without end. The post passes draw this image into the
    // work textures and must still reach drawGrabImage.
    if (mRendering && postPass == 0)
        return;
    matrix = stack->current().matrix;
    if (postPass != 0) {
        drawGrabImage(this, stack);
        return;
    }
    mRendering = true;
    renderCapture(stack, layer);
    mRendering = false;
}

void QXGrabImage::renderCapture(QXRenderStateStack* stack, QXLayer* layer)
{
    QXWeakRef<QXGrabImage> self(this);
    QXWeakRef<QXLayer> captured(layer);
    QXMapPasses::renderAll();
    // The maps' draws reach scripts too.
    if (!self || !captured || target.get() != layer || !grabTexture)
        return;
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
    // A capture a listener overtook leaves the layer to the tree's walk for
    // this frame; the next frame captures what the listener left.
    if (!captureLayer(grabTexture, layer))
        return;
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
        bool kept = true;
        if (postDepthBlur) {
            layer->grabbed = false;
            QXRenderer::sDepthPass = true;
            kept = captureLayer(pongTexture, layer);
            QXRenderer::sDepthPass = false;
        }
        texture = grabTexture;
        postPass = 0;
        if (!kept)
            return;
        layer->grabbed = true;
    }
    drawGrabImage(this, stack);
    QXDisplayContainer::render(stack);
    if (!self)
        return;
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
