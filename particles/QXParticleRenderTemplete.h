#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "particles/QXParticleLifeFold.h"
#include "particles/QXParticleTemplete.h"

class QXIndexBuffer;
class QXParticleSystemRender;
class QXVertexBuffer;

// The recording of a finite billboard system: each frame holds the quads of
// every live particle of one step, and all frames share device buffers.
//
// The shared buffers are cut into pages of at most kPageParticles particles
// (65,536 vertices), each page holding whole frames, so that 16-bit indices
// relative to the page reach every vertex however long the recording is.
class QXParticleRenderTemplete : public QXParticleTemplete {
public:
    static constexpr int kPageParticles = kMaxFrameParticles;

    QXParticleRenderTemplete() = default;
    ~QXParticleRenderTemplete() override;

    void releaseGPU() override;
    bool hasGPU() override;
    bool uploadGPU() override;
    void dispose() override;
    void clearFrames() override;
    void finishRecording() override;
    void recordFrame() override;
    // A quad's vertices kept here and in the device page (re-uploaded from
    // here when the page is made again), and its six indices.
    size_t particleBytes() const override
    {
        return 2 * sizeof(float) * (kQuadVertexFloats + kQuadTexcoordFloats) + 2 * 6 * sizeof(uint16_t);
    }
    static constexpr int kQuadVertexFloats = 44;
    static constexpr int kQuadTexcoordFloats = 12;

    // Binds the page of the frame to streams 0 and 1 and answers the index
    // buffer with the frame's first index in it; null when the buffers
    // cannot be made.
    QXIndexBuffer* bindFrame(int frameIndex, int& firstIndex);
    int getPageCount() const { return static_cast<int>(mPages.size()); }

protected:
    QXParticleSystemRender* renderMaster() const;
    // The frame's particle could be appended without passing a page.
    static bool frameHasRoom(const QXParticleFrame& frame) { return frame.count < kPageParticles; }

private:
    struct Page {
        int32_t first = 0;
        int32_t count = 0;
        QXVertexBuffer* vertexBuffer = nullptr;
        QXVertexBuffer* texcoordBuffer = nullptr;
    };
    bool makePage(Page& page);

    std::vector<Page> mPages;
    // The page of each frame.
    std::vector<int32_t> mFramePages;
    QXIndexBuffer* mIndexBuffer = nullptr;
    std::vector<uint16_t> mIndices;
};

// The recording of an endless billboard system: the first life of every
// pool record, folded into the frames of one emission cycle.
class QXParticleRenderLifeTemplete : public QXParticleRenderTemplete {
public:
    void onParticleCreated(QXParticle* particle) override;
    void onParticleDestroyed(QXParticle* particle) override;
    bool isRecordingDone() override;
    void recordFrame() override;
    void clearFrames() override;

private:
    QXParticleLifeFold mLives;
    std::map<const QXParticle*, int32_t> mSlots;
    int32_t mSlotCount = 0;
    std::vector<int32_t> mNewSlots;
};
