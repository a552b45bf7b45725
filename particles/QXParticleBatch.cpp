#include "particles/QXParticleBatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "particles/QXParticleQuadBuffers.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXVertexBuffer.h"
#include "render/d3d9/DirectX9VertexBuffer.h"

QX_DEFINE_TYPE(QXParticleBatch, QXObject)

namespace {

constexpr uint32_t kVertexBytes = QXParticleBatch::kVertexFloats * 4;
// The buffer grows in steps of this many quads, so runs a little longer
// than the last do not make it again every frame.
constexpr uint32_t kGrowQuads = 256;
// and to this many at most: a longer run goes in pieces, each its own draw.
// A buffer for a whole frame's particles would hold as much again as the
// systems' own quads, for a draw call saved every 2048 particles.
constexpr uint32_t kMostQuads = 2048;
static_assert(kMostQuads <= QXParticleQuadBuffers::kMaxQuads, "the shared indices reach every quad");

}  // namespace

QXParticleBatch& QXParticleBatch::instance()
{
    static QXParticleBatch* shared = new QXParticleBatch();
    return *shared;
}

QXParticleBatch::~QXParticleBatch()
{
    releaseGPU();
}

bool QXParticleBatch::reserve(uint32_t quads, bool makeNow)
{
    quads = std::min(std::max(quads, 1u), kMostQuads);
    mWanted = std::max(mWanted, quads);
    QXParticleQuadBuffers& shared = QXParticleQuadBuffers::instance();
    if (mBuffer && mQuads >= quads && shared.ready(mQuads))
        return true;
    if (!makeNow || !QXContext::instance)
        return false;
    if (!mBuffer || mQuads < quads) {
        releaseGPU();
        const uint32_t made = std::min((mWanted + kGrowQuads - 1) / kGrowQuads * kGrowQuads, kMostQuads);
        mBuffer = QXContext::instance->createVertexBuffer(static_cast<int>(made) * 4, kVertexFloats);
        if (!mBuffer)
            return false;
        mQuads = made;
        mUsed = 0;
        // Made outside a draw's touch: the manager must know it all the
        // same, or a device loss before the next draw would leave it stale.
        if (QXFreeGPUManager* manager = QXFreeGPUManager::instance())
            manager->touch(this);
    }
    // A run may lie anywhere in the buffer: the shared indices and corners
    // reach its end.
    shared.indices(mQuads);
    shared.cornerTexcoords(mQuads);
    return shared.ready(mQuads);
}

int32_t QXParticleBatch::beginRun(uint32_t quads)
{
    if (!mBuffer || quads == 0 || quads > mQuads || mLocked)
        return -1;
    // A run that fits behind the last goes there, where no draw waiting in
    // the device reads; one that does not starts the buffer over.
    const bool startOver = mUsed == 0 || mUsed + quads > mQuads;
    mRunFirst = startOver ? 0 : mUsed;
    mRunQuads = quads;
    mRunWritten = 0;
    mUsed = mRunFirst + quads;
    mMapped = nullptr;
    if (auto* device = dynamic_cast<DirectX9VertexBuffer*>(mBuffer)) {
        void* bits = nullptr;
        const UINT offset = startOver ? 0 : mRunFirst * 4 * kVertexBytes;
        const UINT size = startOver ? 0 : quads * 4 * kVertexBytes;
        const DWORD flags = startOver ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
        if (device->vertexBuffer && SUCCEEDED(device->vertexBuffer->Lock(offset, size, &bits, flags)))
            mMapped = static_cast<float*>(bits);
    }
    if (!mMapped)
        mStaging.resize(static_cast<size_t>(quads) * 4 * kVertexFloats);
    mLocked = true;
    return static_cast<int32_t>(mRunFirst);
}

void QXParticleBatch::append(const float* vertices, uint32_t quads)
{
    if (!mLocked || quads > mRunQuads - mRunWritten)
        return;
    float* to = mMapped ? mMapped : mStaging.data();
    const size_t floats = static_cast<size_t>(quads) * 4 * kVertexFloats;
    std::memcpy(to + static_cast<size_t>(mRunWritten) * 4 * kVertexFloats, vertices, floats * sizeof(float));
    mRunWritten += quads;
}

void QXParticleBatch::endRun()
{
    if (!mLocked)
        return;
    mLocked = false;
    if (mMapped) {
        mMapped = nullptr;
        static_cast<DirectX9VertexBuffer*>(mBuffer)->vertexBuffer->Unlock();
        return;
    }
    if (mBuffer)
        mBuffer->upload(mStaging.data(), static_cast<int>(mRunFirst) * 4, static_cast<int>(mRunQuads) * 4);
}

void QXParticleBatch::releaseGPU()
{
    if (mLocked)
        endRun();
    if (mBuffer) {
        mBuffer->dispose();
        delete mBuffer;
        mBuffer = nullptr;
    }
    mQuads = 0;
    mUsed = 0;
}

bool QXParticleBatch::hasGPU()
{
    return mBuffer && mQuads >= mWanted && QXParticleQuadBuffers::instance().ready(mQuads);
}

bool QXParticleBatch::uploadGPU()
{
    if (mWanted == 0)
        return false;
    return reserve(mWanted, true);
}
