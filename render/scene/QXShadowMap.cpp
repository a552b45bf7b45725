/*
 * Keeps the shadow map in a function-local static, so the returned pointer stays the same for
 * every caller.
 */
#include "render/scene/QXShadowMap.h"

QXShadowMap* QXShadowMap::instance()
{
    static QXShadowMap map;
    return &map;
}
