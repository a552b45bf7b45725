#pragma once

#include "render/QXTexture.h"

// A texture that stands for a device texture object it owns (`wrapped`):
// the device operations go to the wrapped texture, and deleting this deletes
// it.
class QXSubTexture : public QXTexture {
public:
    QXSubTexture(int width, int height, int format) : QXTexture(width, height, format) {}
    ~QXSubTexture() override;

    void releaseGPU() override;
    bool hasGPU() override;
    bool uploadGPU() override;
    void dispose() override;
    void writeToFile(const std::string& path) override;
    QXTexture* getBaseTexture() override { return wrapped; }

    QXTexture* wrapped = nullptr;
};
