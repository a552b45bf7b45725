#include "render/scene/QXOffscreenMap.h"

#include "core/QXLifetime.h"
#include "display/QXRenderTexture.h"
#include "render/QXContext.h"

QXOffscreenMap::~QXOffscreenMap()
{
    // The maps live until process exit, after the device: their texture is
    // then only forgotten, its device object went with the device.
    if (!texture || !QXContext::instance)
        return;
    texture->dispose();
    delete texture;
}

void QXOffscreenMap::createTexture(int width, int height)
{
    if (width <= 0 || width > QXRenderTexture::kMaxSize || height <= 0 || height > QXRenderTexture::kMaxSize)
        return;
    // Nothing outside the map holds its texture (the passes look it up at
    // each draw), so the old one goes altogether. A listener that runs while
    // the map draws (a widget's RESIZE inside its target) may ask for this:
    // the texture being drawn into then stays until that draw is over.
    if (QXRenderTexture* old = texture) {
        texture = nullptr;
        old->dispose();
        QXLifetime::free(old);
    }
    texture = new QXRenderTexture();
    // No script reaches the map's texture, and none may free it.
    texture->keepFromScripts();
    texture->create(width, height);
    texture->setColor(1.0f, 1.0f, 1.0f, mClearAlpha);
}

bool QXOffscreenMap::drawTargets()
{
    QXDisplayObject* object = target.get();
    if (!object || !texture)
        return false;
    texture->draw(object, targetEx.get());
    return true;
}
