#pragma once

#include <cstdint>

#include "server/link/Obj.h"

// One visibility zone: its objects linked through zonePrev and zoneNext
// behind the sentinel, newest first.
struct AOIZone {
    Obj sentinel;
    int32_t count = 0;

    Obj* first() const { return sentinel.zoneNext; }
    void link(Obj* obj)
    {
        obj->zonePrev = &sentinel;
        obj->zoneNext = sentinel.zoneNext;
        if (obj->zoneNext)
            obj->zoneNext->zonePrev = obj;
        sentinel.zoneNext = obj;
        ++count;
    }
    void unlink(Obj* obj)
    {
        if (obj->zonePrev)
            obj->zonePrev->zoneNext = obj->zoneNext;
        if (obj->zoneNext)
            obj->zoneNext->zonePrev = obj->zonePrev;
        obj->zonePrev = obj->zoneNext = nullptr;
        --count;
    }
};
