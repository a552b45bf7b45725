/*
 * Records the quads of a billboard system step by step and replays them from device buffers.
 * recordFrame copies the live particles' vertices and texture coordinates into a frame;
 * finishRecording then numbers the particles through all frames and cuts them into pages.
 * bindFrame uploads what is lacking, binds the frame's page and returns the index buffer with the
 * place to start. The frames stay on the CPU, so releaseGPU can drop the buffers and uploadGPU
 * fill them again. The life variant instead appends particles in their first life to the frames of
 * one cycle.
 */
#include "particles/QXParticleRenderTemplete.h"

#include <algorithm>

#include "core/QXDisposePool.h"
#include "particles/QXParticleQuadBuffers.h"
#include "particles/QXParticleSystemRender.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXVertexBuffer.h"

namespace {

constexpr int kVertexFloats = QXParticleSystemRender::kVertexFloats;
constexpr int kTexcoordFloats = QXParticleSystemRender::kTexcoordFloats;
// Frames are cut out of the system's arrays by these quad sizes, so they have to follow the
// system's vertex layout.
static_assert(QXParticleRenderTemplete::kQuadVertexFloats == 4 * kVertexFloats, "a quad is four vertices");
static_assert(QXParticleRenderTemplete::kQuadTexcoordFloats == 4 * kTexcoordFloats, "a quad is four vertices");

void freeBuffer(QXVertexBuffer*& buffer)
{
    if (buffer) {
        buffer->dispose();
        delete buffer;
        buffer = nullptr;
    }
}

}  // namespace

QXParticleRenderTemplete::~QXParticleRenderTemplete()
{
    releaseGPU();
    QXFreeGPUManager::forget(this);
}

// Null when the master is gone or is not a billboard system; both recordFrame methods then record
// nothing.
QXParticleSystemRender* QXParticleRenderTemplete::renderMaster() const
{
    return dynamic_cast<QXParticleSystemRender*>(mMaster.get());
}

void QXParticleRenderTemplete::releaseGPU()
{
    for (Page& page : mPages) {
        freeBuffer(page.vertexBuffer);
        freeBuffer(page.texcoordBuffer);
    }
    if (mIndexBuffer) {
        mIndexBuffer->dispose();
        delete mIndexBuffer;
        mIndexBuffer = nullptr;
    }
}

bool QXParticleRenderTemplete::hasGPU()
{
    // all_of answers true for an empty range, so a recording without pages has to be turned away
    // first.
    if (!mIndexBuffer || mPages.empty())
        return false;
    return std::all_of(mPages.begin(), mPages.end(), [](const Page& p) { return p.vertexBuffer && p.texcoordBuffer; });
}

bool QXParticleRenderTemplete::makePage(Page& page)
{
    QXContext* context = QXContext::instance;
    if (!context || page.count <= 0)
        return false;
    const int vertices = page.count * 4;
    // One missing buffer is enough to fill both. If only one could be made last time, it is still
    // empty, and this test catches it on the next try.
    const bool fresh = !page.vertexBuffer || !page.texcoordBuffer;
    if (!page.vertexBuffer)
        page.vertexBuffer = context->createVertexBuffer(vertices, kVertexFloats);
    if (!page.texcoordBuffer)
        page.texcoordBuffer = context->createVertexBuffer(vertices, kTexcoordFloats);
    if (!page.vertexBuffer || !page.texcoordBuffer)
        return false;
    if (!fresh)
        return true;
    // The page's index comes from its address, so page must be an element of mPages and not a
    // copy.
    const int pageIndex = static_cast<int>(&page - mPages.data());
    for (size_t f = 0; f < mFrames.size(); ++f) {
        const QXParticleFrame& frame = *mFrames[f];
        if (mFramePages[f] != pageIndex || frame.count <= 0)
            continue;
        // Places count from the page's start: a frame whose first particle is 700, in a page
        // starting at 500, goes in at vertex 200 * 4 = 800.
        const int at = (frame.first - page.first) * 4;
        if (frame.vertices.size() >= static_cast<size_t>(frame.count) * kQuadVertexFloats)
            page.vertexBuffer->upload(frame.vertices.data(), at, frame.count * 4);
        if (frame.texcoords.size() >= static_cast<size_t>(frame.count) * kQuadTexcoordFloats)
            page.texcoordBuffer->upload(frame.texcoords.data(), at, frame.count * 4);
    }
    return true;
}

bool QXParticleRenderTemplete::uploadGPU()
{
    QXContext* context = QXContext::instance;
    // Pages and the frames' first particles are laid out by finishRecording, so nothing is
    // uploaded while recording still runs.
    if (!context || mState != FINISHED || mPages.empty())
        return false;
    for (Page& page : mPages) {
        if (!makePage(page))
            return false;
    }
    if (!mIndexBuffer) {
        // One index buffer serves the pages because each page's vertices start again at 0; it has
        // to reach the fullest page. The indices are 16-bit, so a page may not hold more than
        // QXParticleQuadBuffers::kMaxQuads particles.
        int most = 0;
        for (const Page& page : mPages)
            most = std::max(most, page.count);
        // The pattern is kept on the CPU, so after a release it is uploaded again without being
        // rewritten.
        if (mIndices.size() < static_cast<size_t>(most) * 6) {
            mIndices.resize(static_cast<size_t>(most) * 6);
            QXParticleQuadBuffers::writeQuadIndices(mIndices.data(), static_cast<uint32_t>(most));
        }
        mIndexBuffer = context->createIndexBuffer(static_cast<int>(mIndices.size()));
        if (!mIndexBuffer)
            return false;
        mIndexBuffer->upload(mIndices.data(), 0, static_cast<int>(mIndices.size()));
    }
    return hasGPU();
}

void QXParticleRenderTemplete::dispose()
{
    releaseGPU();
    QXFreeGPUManager::forget(this);
    if (autoDispose)
        QXDisposePool::instance()->add(this);
}

void QXParticleRenderTemplete::clearFrames()
{
    QXParticleTemplete::clearFrames();
    // Must come before the pages are cleared: they hold the only pointers to their device buffers.
    releaseGPU();
    mPages.clear();
    mFramePages.clear();
}

void QXParticleRenderTemplete::finishRecording()
{
    mPages.clear();
    mFramePages.assign(mFrames.size(), 0);
    int32_t first = 0;
    for (size_t f = 0; f < mFrames.size(); ++f) {
        QXParticleFrame& frame = *mFrames[f];
        // Folded frames grew by appending: keep what they hold, not the
        // room they grew into.
        frame.vertices.shrink_to_fit();
        frame.texcoords.shrink_to_fit();
        frame.first = first;
        first += frame.count;
        // A frame is not split over two pages, since a draw binds just one. Were the limit 100,
        // frames of 60, 30 and 20 would give a page of 90 and one of 20, the second starting at
        // particle 90.
        if (mPages.empty() || mPages.back().count + frame.count > kPageParticles) {
            Page page;
            page.first = frame.first;
            mPages.push_back(page);
        }
        mPages.back().count += frame.count;
        mFramePages[f] = static_cast<int32_t>(mPages.size() - 1);
    }
}

QXIndexBuffer* QXParticleRenderTemplete::bindFrame(int frameIndex, int& firstIndex)
{
    // Runs at each bind: with the buffers in place uploadGPU makes nothing new, and after a
    // release it restores them here. On a null return firstIndex is left unset.
    if (frameIndex < 0 || frameIndex >= getFrameCount() || !uploadGPU())
        return nullptr;
    const QXParticleFrame& frame = *mFrames[static_cast<size_t>(frameIndex)];
    const Page& page = mPages[static_cast<size_t>(mFramePages[static_cast<size_t>(frameIndex)])];
    // The page is bound from its start, so the frame is reached through the indices, six a quad:
    // 200 particles into the page means index 1200.
    firstIndex = (frame.first - page.first) * 6;
    QXContext::instance->bindVertexBuffer(page.vertexBuffer, 0);
    QXContext::instance->bindVertexBuffer(page.texcoordBuffer, 1);
    return mIndexBuffer;
}

void QXParticleRenderTemplete::recordFrame()
{
    QXParticleSystemRender* master = renderMaster();
    if (!master)
        return;
    auto frame = std::make_unique<QXParticleFrame>();
    // Cut to what one page holds, so that finishRecording can place the frame whole; live
    // particles beyond that are not recorded.
    const int count = std::min(master->getLiveCount(), kPageParticles);
    const std::vector<float>& vertices = master->getVertexData();
    const std::vector<float>& texcoords = master->getTexcoordData();
    const size_t vertexFloats = static_cast<size_t>(count) * kQuadVertexFloats;
    const size_t texcoordFloats = static_cast<size_t>(count) * kQuadTexcoordFloats;
    // When the arrays are too short the frame stays empty but is still appended, so frame indices
    // keep step with the recorded steps.
    if (count > 0 && vertices.size() >= vertexFloats && texcoords.size() >= texcoordFloats) {
        frame->vertices.assign(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(vertexFloats));
        frame->texcoords.assign(texcoords.begin(), texcoords.begin() + static_cast<std::ptrdiff_t>(texcoordFloats));
        frame->count = count;
    }
    mParticleCount += frame->count;
    mFrames.push_back(std::move(frame));
}

void QXParticleRenderLifeTemplete::onParticleCreated(QXParticle* particle)
{
    // A pool record used again is in a later life and gets no new slot.
    if (!mLives.created(particle))
        return;
    QXParticleSystem* master = mMaster.get();
    if (master && master->real_world_space) {
        // Slots count up from 0 in order of creation. The new one waits in mNewSlots until
        // recordFrame stores it with a frame.
        mSlots[particle] = mSlotCount++;
        mNewSlots.push_back(mSlots[particle]);
    }
}

void QXParticleRenderLifeTemplete::onParticleDestroyed(QXParticle* particle)
{
    mLives.destroyed(particle);
}

bool QXParticleRenderLifeTemplete::isRecordingDone()
{
    const QXParticleSystem* master = mMaster.get();
    // Done once as many first lives have ended as the system has places; a master that is gone
    // ends the recording too.
    return !master || mLives.endedCount() >= master->quota;
}

void QXParticleRenderLifeTemplete::clearFrames()
{
    QXParticleRenderTemplete::clearFrames();
}

void QXParticleRenderLifeTemplete::recordFrame()
{
    QXParticleSystemRender* master = renderMaster();
    if (!master)
        return;
    // Within the first cycle the answer is -1 and a new frame is added. Later steps append to the
    // frame at the same phase, so particles born late in the cycle show the rest of their lives
    // there.
    const int chosen =
        QXParticleLifeFold::chooseFrame(cycleSeconds(), mRecordTime - master->delayTime, getFrameCount());
    if (chosen < 0)
        mFrames.push_back(std::make_unique<QXParticleFrame>());
    QXParticleFrame& frame = chosen < 0 ? *mFrames.back() : *mFrames[static_cast<size_t>(chosen)];
    const std::vector<float>& vertices = master->getVertexData();
    const std::vector<float>& texcoords = master->getTexcoordData();
    const bool world = master->real_world_space;
    for (int i = 0; i < master->getLiveCount(); ++i) {
        const QXParticle* particle = master->getParticle(i);
        // Later lives are skipped, as they would repeat what the folded frames already show.
        if (!mLives.inFirstLife(particle) || !frameHasRoom(frame))
            continue;
        if (world) {
            // The first particle written takes the waiting slots and empties the list, so each is
            // stored once. If no particle is written in this step, they wait for a later one.
            frame.newSlots.insert(frame.newSlots.end(), mNewSlots.begin(), mNewSlots.end());
            mNewSlots.clear();
        }
        // The source place follows the live index i, while the frame grows at its end, so skipped
        // particles leave no gap.
        const size_t v = static_cast<size_t>(i) * kQuadVertexFloats;
        const size_t t = static_cast<size_t>(i) * kQuadTexcoordFloats;
        if (vertices.size() >= v + kQuadVertexFloats)
            frame.vertices.insert(frame.vertices.end(), vertices.begin() + static_cast<std::ptrdiff_t>(v),
                                  vertices.begin() + static_cast<std::ptrdiff_t>(v + kQuadVertexFloats));
        if (texcoords.size() >= t + kQuadTexcoordFloats) {
            const size_t at = frame.texcoords.size();
            frame.texcoords.insert(frame.texcoords.end(), texcoords.begin() + static_cast<std::ptrdiff_t>(t),
                                   texcoords.begin() + static_cast<std::ptrdiff_t>(t + kQuadTexcoordFloats));
            if (world) {
                // Three rows a slot: slot 5 gives row 15, written into the third texture
                // coordinate of the quad's four corners.
                const float row = static_cast<float>(3 * mSlots[particle]);
                for (int corner = 0; corner < 4; ++corner)
                    frame.texcoords[at + static_cast<size_t>(corner * kTexcoordFloats + 2)] = row;
            }
        }
        frame.count += 1;
        mParticleCount += 1;
    }
}
