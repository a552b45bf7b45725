/*
 * Keeps the reflection map in a function-local static, which C++ constructs once even under
 * concurrent first calls.
 */
#include "render/scene/QXReflectionMap.h"

QXReflectionMap* QXReflectionMap::instance()
{
    static QXReflectionMap map;
    return &map;
}
