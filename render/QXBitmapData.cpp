#include "render/QXBitmapData.h"

void QXBitmapData::resize(int newWidth, int newHeight)
{
    width = newWidth > 0 ? newWidth : 0;
    height = newHeight > 0 ? newHeight : 0;
    std::vector<uint32_t>(static_cast<size_t>(width) * height, 0u).swap(pixels);
}
