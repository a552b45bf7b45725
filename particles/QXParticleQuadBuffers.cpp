/*
 * Builds and grows one index buffer and one buffer of corner texture coordinates for quads.
 * indices and cornerTexcoords return the present buffer when it reaches far enough; otherwise they
 * free it, make a larger one, fill it and report this object to the GPU manager through tracked.
 * Growth therefore ends the life of a pointer handed out earlier, so callers should ask again
 * before use. mWanted keeps the largest request, from which uploadGPU rebuilds both buffers after
 * releaseGPU.
 */
#include "particles/QXParticleQuadBuffers.h"

#include <algorithm>

#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXVertexBuffer.h"

QX_DEFINE_TYPE(QXParticleQuadBuffers, QXObject)

namespace {

constexpr int kTexcoordFloats = 3;
// Bottom left, top left, top right, bottom right.
constexpr float kCornerUV[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};

}  // namespace

QXParticleQuadBuffers& QXParticleQuadBuffers::instance()
{
    static QXParticleQuadBuffers* shared = new QXParticleQuadBuffers();
    return *shared;
}

QXParticleQuadBuffers::~QXParticleQuadBuffers()
{
    releaseGPU();
}

void QXParticleQuadBuffers::writeQuadIndices(uint16_t* out, uint32_t quads)
{
    for (uint32_t i = 0; i < quads; ++i) {
        // Quad 2 has base 8 and gets 8 9 10, 8 10 11. At kMaxQuads the last base is 65532 and the
        // last index 65535, the most 16 bits hold.
        const auto base = static_cast<uint16_t>(i * 4);
        uint16_t* q = out + static_cast<size_t>(i) * 6;
        q[0] = base;
        q[1] = static_cast<uint16_t>(base + 1);
        q[2] = static_cast<uint16_t>(base + 2);
        q[3] = base;
        q[4] = static_cast<uint16_t>(base + 2);
        q[5] = static_cast<uint16_t>(base + 3);
    }
}

QXIndexBuffer* QXParticleQuadBuffers::indices(uint32_t quads)
{
    // A request for none still makes one quad, and a larger one than kMaxQuads is cut down, so the
    // buffer may reach fewer quads than asked.
    quads = std::min(std::max(quads, 1u), kMaxQuads);
    mWanted = std::max(mWanted, quads);
    if (mIndices && mIndexQuads >= quads)
        return mIndices;
    if (!QXContext::instance)
        return nullptr;
    if (mIndices) {
        mIndices->dispose();
        delete mIndices;
        mIndices = nullptr;
    }
    // Grown to what the largest system asked for, so a system a little larger
    // than the rest does not make every later one grow the buffer again.
    const uint32_t made = std::min(std::max(quads, mIndexQuads * 2), kMaxQuads);
    const int count = static_cast<int>(made) * 6;
    mIndices = QXContext::instance->createIndexBuffer(count);
    // Cleared before the null check, so a failed creation leaves no reach behind; the old value
    // was needed above for the doubling.
    mIndexQuads = 0;
    if (!mIndices)
        return nullptr;
    std::vector<uint16_t> pattern(static_cast<size_t>(count));
    writeQuadIndices(pattern.data(), made);
    mIndices->upload(pattern.data(), 0, count);
    mIndexQuads = made;
    tracked();
    return mIndices;
}

const std::vector<float>& QXParticleQuadBuffers::cornerTexcoordData(uint32_t quads)
{
    const size_t have = mTexcoordData.size() / (4 * kTexcoordFloats);
    // Only the missing quads are written. Growing may move the floats, so a pointer into the
    // vector does not outlast a larger request.
    if (have < quads) {
        mTexcoordData.resize(static_cast<size_t>(quads) * 4 * kTexcoordFloats);
        for (size_t slot = have; slot < quads; ++slot) {
            float* uv = &mTexcoordData[slot * 4 * kTexcoordFloats];
            for (int corner = 0; corner < 4; ++corner) {
                uv[corner * kTexcoordFloats] = kCornerUV[corner][0];
                uv[corner * kTexcoordFloats + 1] = kCornerUV[corner][1];
                // Zero here; QXParticleRenderLifeTemplete::recordFrame puts a row number in this
                // place in its own copies for world-space systems.
                uv[corner * kTexcoordFloats + 2] = 0.0f;
            }
        }
    }
    return mTexcoordData;
}

QXVertexBuffer* QXParticleQuadBuffers::cornerTexcoords(uint32_t quads)
{
    quads = std::max(quads, 1u);
    // Only the remembered size is capped: unlike the indices, the coordinates are made for the
    // full request.
    mWanted = std::max(mWanted, std::min(quads, kMaxQuads));
    if (mTexcoords && mTexcoordQuads >= quads)
        return mTexcoords;
    if (!QXContext::instance)
        return nullptr;
    if (mTexcoords) {
        mTexcoords->dispose();
        delete mTexcoords;
        mTexcoords = nullptr;
    }
    // Doubling is capped, the request is not: 100 quads asked to reach 120 become 200, while 10000
    // asked to reach 20000 become 20000.
    const uint32_t made = std::max(quads, std::min(mTexcoordQuads * 2, kMaxQuads));
    const int vertices = static_cast<int>(made) * 4;
    mTexcoords = QXContext::instance->createVertexBuffer(vertices, kTexcoordFloats);
    mTexcoordQuads = 0;
    if (!mTexcoords)
        return nullptr;
    mTexcoords->upload(cornerTexcoordData(made).data(), 0, vertices);
    mTexcoordQuads = made;
    tracked();
    return mTexcoords;
}

void QXParticleQuadBuffers::tracked()
{
    // Made during a step, before any draw touched them: the manager must
    // know them all the same, or a device that goes before the first draw
    // would leave them pointing at nothing.
    if (QXFreeGPUManager* manager = QXFreeGPUManager::instance())
        manager->touch(this);
}

bool QXParticleQuadBuffers::ready(uint32_t quads) const
{
    // Uses the same limits as the two makers: the index side is cut at kMaxQuads, the coordinate
    // side is not.
    return mIndices && mTexcoords && mIndexQuads >= std::min(std::max(quads, 1u), kMaxQuads) &&
           mTexcoordQuads >= std::max(quads, 1u);
}

void QXParticleQuadBuffers::releaseGPU()
{
    if (mIndices) {
        mIndices->dispose();
        delete mIndices;
        mIndices = nullptr;
    }
    if (mTexcoords) {
        mTexcoords->dispose();
        delete mTexcoords;
        mTexcoords = nullptr;
    }
    // The sizes go with the buffers, so the next request starts from its own size instead of
    // doubling an old one.
    mIndexQuads = 0;
    mTexcoordQuads = 0;
}

bool QXParticleQuadBuffers::hasGPU()
{
    return mIndices && mTexcoords;
}

bool QXParticleQuadBuffers::uploadGPU()
{
    indices(mWanted);
    cornerTexcoords(mWanted);
    return hasGPU();
}
