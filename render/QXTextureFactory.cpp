#include "render/QXTextureFactory.h"

#include "render/QXRenderError.h"

#include "render/QXContext.h"

QXTexture* createTextureFromFileBytes(QXByteArray* bytes, std::string* error)
{
    if (!QXContext::instance || !bytes) {
        if (error)
            *error = "no device";
        return nullptr;
    }
    try {
        return QXContext::instance->createTextureFromBytes(bytes, QXContext::TEXTURE_BGRA);
    } catch (const QXRenderError& failure) {
        if (error)
            *error = failure.what();
        return nullptr;
    }
}
