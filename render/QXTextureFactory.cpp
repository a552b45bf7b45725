#include "render/QXTextureFactory.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "render/QXRenderError.h"

#include "render/QXContext.h"
#include "render/QXTexture.h"
#include "render/QXTextureBudget.h"

QXTexture* createTextureFromFileBytes(QXByteArray* bytes, std::string* error)
{
    if (!QXContext::instance || !bytes) {
        if (error)
            *error = "no device";
        return nullptr;
    }
    QXTexture* texture = nullptr;
    try {
        texture = QXContext::instance->createTextureFromBytes(bytes, QXContext::TEXTURE_BGRA);
    } catch (const QXRenderError& failure) {
        if (error)
            *error = failure.what();
        return nullptr;
    }
    // A small file may describe a large picture (a 282 KB PNG of 8,192 x
    // 8,192 decodes to 256 MB): the pixels are charged now, from the
    // header, so that past the total nothing is ever decoded. A texture
    // without a source (ATF) is never uploaded and costs nothing.
    if (!texture || !texture->sourceBytes)
        return texture;
    const std::shared_ptr<QXTextureBudget>& budget = QXContext::instance->textureBudget();
    const uint64_t cost = QXTextureBudget::bytesFor(texture->width, texture->height);
    texture->budgetCharge = QXTextureBudget::reserve(budget, cost);
    if (cost > 0 && texture->budgetCharge.bytes() == 0) {
        if (error) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "its texture's %" PRIu64 " bytes decoded would pass the %" PRIu64
                          " bytes all textures may hold, %" PRIu64 " held",
                          cost, budget->limit(), budget->held());
            *error = line;
        }
        delete texture;
        return nullptr;
    }
    return texture;
}
