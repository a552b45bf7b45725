#pragma once

#include "core/QXFunction.h"

#include <string>

// One queued request of the asset queue. Copies share the completion handle.
struct LoadRequest {
    std::string url;
    QXFunction completion;
    int priority = 0;
    int bytesLoaded = 0;
    int bytesTotal = 0;
    int tries = 0;
};
