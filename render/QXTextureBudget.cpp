/*
 * Works out a picture's decoded cost in bytes.
 */
#include "render/QXTextureBudget.h"

uint64_t QXTextureBudget::bytesFor(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widened before multiplying, so the product cannot overflow int.
    return uint64_t(width) * uint64_t(height) * 4u * 2u;
}
