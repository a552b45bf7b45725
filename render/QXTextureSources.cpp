/*
 * Holds one shared source for each texture in a single map keyed by the texture's address. The map
 * never reads the texture itself, so an entry lasts until forget or clear removes it.
 */
#include "render/QXTextureSources.h"

#include <map>

namespace {

std::map<const QXTexture*, std::shared_ptr<const void>>& table()
{
    static std::map<const QXTexture*, std::shared_ptr<const void>> sources;
    return sources;
}

}  // namespace

void QXTextureSources::keep(QXTexture* texture, std::shared_ptr<const void> source)
{
    // A null on either side is ignored; keeping again replaces the earlier source.
    if (texture && source)
        table()[texture] = std::move(source);
}

void QXTextureSources::forget(QXTexture* texture)
{
    table().erase(texture);
}

bool QXTextureSources::isKept(const QXTexture* texture)
{
    return table().count(texture) != 0;
}

int QXTextureSources::size()
{
    return static_cast<int>(table().size());
}

void QXTextureSources::clear()
{
    table().clear();
}
