#pragma once

#include "assets/LoadRequest.h"

class QXLoader;

// A loader of the asset queue and the request it works on. Free when it has
// no loader yet or is not busy.
struct LoaderSlot {
    QXLoader* loader = nullptr;
    LoadRequest request;
    bool busy = false;

    bool isFree() const { return loader == nullptr || !busy; }
};
