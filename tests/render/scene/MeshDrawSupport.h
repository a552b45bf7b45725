// A null device that logs every draw with the state it was made in, and the
// fixture models loaded without the asset queue, for the tests of the mesh
// passes and the entity draws.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXScheduler.h"
#include "display/QXRenderStateStack.h"
#include "model/QXMesh.h"
#include "model/QXObj3D.h"
#include "model/QXRenderChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXContext.h"
#include "render/QXDeclarationCache.h"
#include "render/QXProgramCache.h"
#include "render/QXTexture.h"
#include "render/null/NullContext.h"
#include "render/scene/QXEntityDrawState.h"

namespace mesh_draw_test {

// One drawIndexed as the device saw it.
struct DrawRecord {
    QXProgram* program = nullptr;
    QXDeclaration* declaration = nullptr;
    int triangles = 0;
    NullDeviceState state;
    // Stream number to buffer, as bound at the draw.
    std::map<int, QXVertexBuffer*> streams;
    std::map<int, QXTexture*> samplers;
};

class LoggingContext : public NullContext {
public:
    LoggingContext() : NullContext(64, 64) {}
    void doSetProgram(QXProgram* program) override
    {
        mProgram = program;
        NullContext::doSetProgram(program);
    }
    void doSetDeclaration(QXDeclaration* declaration) override
    {
        mDeclaration = declaration;
        NullContext::doSetDeclaration(declaration);
    }
    void doBindVertexBuffer(QXVertexBuffer* buffer, int stream) override
    {
        mStreams[stream] = buffer;
        NullContext::doBindVertexBuffer(buffer, stream);
    }
    void doBindTexture(int sampler, QXTexture* texture, bool wrap, bool pointFilter) override
    {
        mSamplers[sampler] = texture;
        NullContext::doBindTexture(sampler, texture, wrap, pointFilter);
    }
    void doDrawIndexed(QXIndexBuffer* indexBuffer, int firstIndex, int numTriangles, int firstVertex,
                       int numVertices) override
    {
        DrawRecord record;
        record.program = mProgram;
        record.declaration = mDeclaration;
        record.triangles = numTriangles;
        record.state = state();
        record.streams = mStreams;
        record.samplers = mSamplers;
        draws.push_back(record);
        NullContext::doDrawIndexed(indexBuffer, firstIndex, numTriangles, firstVertex, numVertices);
    }

    std::vector<DrawRecord> draws;

private:
    QXProgram* mProgram = nullptr;
    QXDeclaration* mDeclaration = nullptr;
    std::map<int, QXVertexBuffer*> mStreams;
    std::map<int, QXTexture*> mSamplers;
};

inline std::shared_ptr<QXByteArray> bytesOf(const std::string& data)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), bytes->data());
    return bytes;
}

// Reads a whole model file by its own load steps.
template <typename Model>
bool readWhole(Model& model, const std::string& data, const std::string& url)
{
    if (!model.readHeader(bytesOf(data), url, ""))
        return false;
    for (int i = 0; i < 1000 && !model.isLoaded(); ++i)
        model.loadStep();
    return model.isLoaded();
}

// The program and declaration a draw used, as ids.
inline bool usedProgram(const DrawRecord& draw, int id)
{
    return draw.program != nullptr && draw.program == QXProgramCache::instance()->getProgram(id);
}
inline bool usedDeclaration(const DrawRecord& draw, int kind)
{
    return draw.declaration != nullptr && draw.declaration == QXDeclarationCache::instance()->getDeclaration(kind);
}

}  // namespace mesh_draw_test
