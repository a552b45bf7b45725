#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Owned 32-bit pixels 0xAARRGGBB, rows top to bottom: the source of pixel
// textures and the target of text rasterising and render-target read-back.
class QXBitmapData {
public:
    QXBitmapData() = default;
    QXBitmapData(int width, int height) { resize(width, height); }

    // Drops the old pixels; the new ones are zero.
    void resize(int newWidth, int newHeight);

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    uint32_t* getPixels() { return mPixels.empty() ? nullptr : mPixels.data(); }
    const uint32_t* getPixels() const { return mPixels.empty() ? nullptr : mPixels.data(); }
    uint32_t getPixel(int x, int y) const { return mPixels[static_cast<size_t>(y) * mWidth + x]; }
    void setPixel(int x, int y, uint32_t argb) { mPixels[static_cast<size_t>(y) * mWidth + x] = argb; }

private:
    std::vector<uint32_t> mPixels;
    int mWidth = 0;
    int mHeight = 0;
};
