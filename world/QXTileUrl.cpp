/*
 * Builds picture paths from a prefix, a folder number and a picture number.
 */
#include "world/QXTileUrl.h"

#include <cstdio>

std::string QXTileUrl::folder(const std::string& prefix, int file)
{
    return prefix + std::to_string(file) + "/";
}

std::string QXTileUrl::url(const std::string& prefix, int file, int id, int k, bool fillZero)
{
    // Zero-filled, id 8 and k 2 give 00009.png; otherwise they give 10.png.
    const int number = firstNumber(id, fillZero) + k;
    if (!fillZero)
        return folder(prefix, file) + std::to_string(number) + ".png";
    char name[16];
    std::snprintf(name, sizeof name, "%05d", number);
    return folder(prefix, file) + name + ".png";
}
