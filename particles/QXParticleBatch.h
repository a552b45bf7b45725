#pragma once

#include <vector>

#include <cstdint>

#include "core/QXObject.h"

class QXVertexBuffer;

// The vertex buffer that neighbouring billboard systems drawn as one share:
// their quads go in one after another, each run after the run before, and
// a run that no longer fits starts the buffer over. A run appended behind
// the ones already drawn leaves their vertices alone, so the device need not
// wait for those draws; starting over hands the device fresh storage. The
// quads come from the systems' own arrays every time, so the buffer holds
// nothing a device loss could take: the GPU manager tracks it like any other
// buffer and it is made again on the next draw.
class QXParticleBatch : public QXObject {
    QX_DECLARE_TYPE(QXParticleBatch)
public:
    // Floats a vertex, as a billboard system writes them.
    static constexpr int kVertexFloats = 11;

    // Lives as long as the process: the device buffer goes through
    // releaseGPU before the device does.
    static QXParticleBatch& instance();

    // Makes room for a run of quads quads, up to the most the buffer holds
    // (a longer run goes in pieces of capacity quads); false without a
    // buffer, made now only when makeNow says so.
    bool reserve(uint32_t quads, bool makeNow);
    // Starts a run of quads quads; the caller then appends exactly that many
    // and ends the run. Returns the run's first quad, or -1 without a buffer.
    int32_t beginRun(uint32_t quads);
    void append(const float* vertices, uint32_t quads);
    void endRun();
    // The buffer runs are drawn from, null before the first reserve.
    QXVertexBuffer* buffer() const { return mBuffer; }
    // The longest run the buffer takes: a longer one goes in pieces.
    uint32_t capacity() const { return mQuads; }

    void releaseGPU() override;
    bool hasGPU() override;
    bool uploadGPU() override;

private:
    QXParticleBatch() = default;
    ~QXParticleBatch() override;

    QXVertexBuffer* mBuffer = nullptr;
    uint32_t mQuads = 0;
    // Quads written since the buffer last started over.
    uint32_t mUsed = 0;
    // What the buffer was last asked to hold, for an upload after a release.
    uint32_t mWanted = 0;
    // The run being written: straight into the locked buffer when the
    // device can map it, else through a copy handed over at the end.
    float* mMapped = nullptr;
    // The copy a device that cannot map its buffers writes runs through.
    std::vector<float> mStaging;
    bool mLocked = false;
    uint32_t mRunFirst = 0;
    uint32_t mRunQuads = 0;
    uint32_t mRunWritten = 0;
};
