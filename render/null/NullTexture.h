#pragma once

#include <memory>

#include "render/QXTexture.h"
#include "render/null/NullSurface.h"

// A texture of the null device. Its device object is a surface in memory,
// made by the upload and dropped by releaseGPU like any device texture.
class NullTexture : public QXTexture {
public:
    NullTexture(int width, int height, int format) : QXTexture(width, height, format) {}
    ~NullTexture() override;

    void releaseGPU() override { mSurface.reset(); }
    bool hasGPU() override { return mSurface != nullptr; }
    // The null device writes no files: says so on standard error.
    void writeToFile(const std::string& path) override;
    QXTexture* getBaseTexture() override { return this; }

    const std::shared_ptr<NullSurface>& getSurface() const { return mSurface; }
    void setSurface(std::shared_ptr<NullSurface> surface) { mSurface = std::move(surface); }

private:
    std::shared_ptr<NullSurface> mSurface;
};
