// A device that draws nothing: enough for the GPU manager to listen for
// losses and for the program cache to be disposed. Fakes that record some
// calls derive from it and override only those.
#pragma once

#include "render/QXContext.h"

// Discards the work given to it: the overrides with no result have empty bodies, and the create
// calls all hand back null. Code run against it can therefore issue frames, state changes and
// draws without a graphics device, but must cope with getting no buffer, declaration, program or
// texture. No argument is looked at or kept, so a test that needs to see a call has to override
// that method in a derived class.
class NullContext : public QXContext {
public:
    // Construction alone puts this object in the instance pointer, replacing what was there, so
    // the context built last is the one found through it.
    NullContext() { instance = this; }

    void doBeginFrame() override {}
    void doEndFrame() override {}
    void doClear(float, float, float, float, float, int, int) override {}
    QXIndexBuffer* createIndexBuffer(int) override { return nullptr; }
    QXVertexBuffer* createVertexBuffer(int, int) override { return nullptr; }
    QXDeclaration* createDeclaration() override { return nullptr; }
    void doSetDeclaration(QXDeclaration*) override {}
    QXProgram* createProgram(const char*, const char*) override { return nullptr; }
    QXTexture* createTexture(int, int, int, bool, bool, QXBitmapData*) override { return nullptr; }
    QXTexture* createTextureFromBytes(QXByteArray*, int) override { return nullptr; }
    void doUploadTexture(QXTexture*, QXBitmapData*, int) override {}
    void doUploadTextureFromBytes(QXTexture*, QXByteArray*, int) override {}
    // The destination bitmap is left as the caller passed it, so its pixels say nothing about
    // drawing.
    void doCopyToBitmapData(QXTexture*, QXBitmapData*) override {}
    void doDrawIndexed(QXIndexBuffer*, int, int) override {}
    void doPresent() override {}
    void doSetBlendMode(int, int) override {}
    void doSetColorWrite(bool, bool, bool, bool) override {}
    void doSetCullMode(int) override {}
    void doSetDepthBias(float, float) override {}
    void doSetDepthTest(bool, int) override {}
    void doSetAlphaTest(bool, int) override {}
    void doSetProgram(QXProgram*) override {}
    void doSetProgramMatrix(int, int, const QXMatrix3D*, int) override {}
    void doSetProgramVectors(int, int, const float*, int) override {}
    void doTargetBackBuffer() override {}
    void doTargetTexture(QXTexture*, bool, int, int) override {}
    void doSetScissor(QXRectangle*) override {}
    void doSetStencilOps(int, int, int, int, int) override {}
    void doSetStencilRef(int, int, int) override {}
    void doBindTexture(int, QXTexture*, bool, bool) override {}
    void addDeclarationElement(int, int, int, int) override {}
    void doBindVertexBuffer(QXVertexBuffer*, int) override {}
};
