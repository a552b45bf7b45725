// A device that draws nothing: enough for the GPU manager to listen for
// losses and for the program cache to be disposed. Fakes that record some
// calls derive from it and override only those.
#pragma once

#include "render/QXContext.h"

class NullContext : public QXContext {
public:
    NullContext() { instance = this; }

    void beginFrame() override {}
    void endFrame() override {}
    void clear(float, float, float, float, float, int, int) override {}
    QXIndexBuffer* createIndexBuffer(int) override { return nullptr; }
    QXVertexBuffer* createVertexBuffer(int, int) override { return nullptr; }
    QXDeclaration* createDeclaration() override { return nullptr; }
    void setDeclaration(QXDeclaration*) override {}
    QXProgram* createProgram(const char*, const char*) override { return nullptr; }
    QXTexture* createTexture(int, int, int, bool, bool, QXBitmapData*) override { return nullptr; }
    QXTexture* createTextureFromBytes(QXByteArray*, int) override { return nullptr; }
    void uploadTexture(QXTexture*, QXBitmapData*, int) override {}
    void uploadTextureFromBytes(QXTexture*, QXByteArray*, int) override {}
    void copyToBitmapData(QXTexture*, QXBitmapData*) override {}
    void drawIndexed(QXIndexBuffer*, int, int) override {}
    void present() override {}
    void setBlendMode(int, int) override {}
    void setColorWrite(bool, bool, bool, bool) override {}
    void setCullMode(int) override {}
    void setDepthBias(float, float) override {}
    void setDepthTest(bool, int) override {}
    void setAlphaTest(bool, int) override {}
    void setProgram(QXProgram*) override {}
    void setProgramMatrix(int, int, const QXMatrix3D*, int) override {}
    void setProgramVectors(int, int, const float*, int) override {}
    void targetBackBuffer() override {}
    void targetTexture(QXTexture*, bool, int, int) override {}
    void setScissor(QXRectangle*) override {}
    void setStencilOps(int, int, int, int, int) override {}
    void setStencilRef(int, int, int) override {}
    void bindTexture(int, QXTexture*, bool, bool) override {}
    void addDeclarationElement(int, int, int, int) override {}
    void bindVertexBuffer(QXVertexBuffer*, int) override {}
};
