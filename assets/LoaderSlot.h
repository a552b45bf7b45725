#pragma once

#include "assets/LoadRequest.h"

class QXLoader;

// A loader of the asset queue and the request it works on. Free when it has
// no loader yet or is not busy.
struct LoaderSlot {
    QXLoader* loader = nullptr;
    LoadRequest request;
    bool busy = false;
    // The url's version when the request was handed over: what its answer
    // is the bytes of.
    int version = 0;

    bool isFree() const { return loader == nullptr || !busy; }
};
