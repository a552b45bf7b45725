#pragma once

#include <cstdint>

// One entry of the cache index, as kept in memory and in "index.data".
struct ResourceIndexEntry {
    int32_t version = 0;
    int32_t fileNumber = 0;
    int32_t offset = 0;
    int32_t length = 0;
};
