/*
 * Holds the one shared list of passes, constructed when first asked for.
 */
#include "render/QXMapPasses.h"

QXSubscribers<>& QXMapPasses::passes()
{
    static QXSubscribers<> list;
    return list;
}
