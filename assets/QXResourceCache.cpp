/*
 * Makes the latest cache constructed the shared instance and clears it on destruction.
 */
#include "assets/QXResourceCache.h"

QXResourceCache* QXResourceCache::instance = nullptr;

QXResourceCache::QXResourceCache()
{
    instance = this;
}

QXResourceCache::~QXResourceCache()
{
    if (instance == this)
        instance = nullptr;
}
