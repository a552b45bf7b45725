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

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    uint32_t* getPixels() { return pixels.empty() ? nullptr : pixels.data(); }
    const uint32_t* getPixels() const { return pixels.empty() ? nullptr : pixels.data(); }
    uint32_t getPixel(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void setPixel(int x, int y, uint32_t argb) { pixels[static_cast<size_t>(y) * width + x] = argb; }

private:
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
};
