/*
 * Gives a bitmap its size and zeroed pixels, taking negative sides as 0.
 */
#include "render/QXBitmapData.h"

void QXBitmapData::resize(int newWidth, int newHeight)
{
    mWidth = newWidth > 0 ? newWidth : 0;
    mHeight = newHeight > 0 ? newHeight : 0;
    std::vector<uint32_t>(static_cast<size_t>(mWidth) * mHeight, 0u).swap(mPixels);
}
