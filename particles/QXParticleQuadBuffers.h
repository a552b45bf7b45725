#pragma once

#include <cstdint>
#include <vector>

#include "core/QXObject.h"

class QXIndexBuffer;
class QXVertexBuffer;

// What every billboard system would otherwise hold a copy of: the index
// pattern of its quads and, for systems whose particles all show the whole
// texture, the corner texture coordinates of each quad. One pair serves all
// systems, sized for the largest capacity asked for so far; the device
// buffers go with a device loss or an idle purge (the GPU manager tracks
// this object like any other it draws with) and come back on the next draw.
class QXParticleQuadBuffers : public QXObject {
    QX_DECLARE_TYPE(QXParticleQuadBuffers)
public:
    // The 16-bit indices reach this many quads.
    static constexpr uint32_t kMaxQuads = 16384;

    // Lives as long as the process: the device buffers are released through
    // releaseGPU before the device goes, never by a static destructor that
    // may run after it.
    static QXParticleQuadBuffers& instance();

    // Indices for at least quads quads (up to kMaxQuads), made or grown on
    // the device now; null without a context.
    QXIndexBuffer* indices(uint32_t quads);
    // The corner texture coordinates (3 floats a vertex, bottom left, top
    // left, top right, bottom right) of at least quads quads, made or grown
    // on the device now; null without a context.
    QXVertexBuffer* cornerTexcoords(uint32_t quads);
    // Two triangles a quad over its four corners (0 1 2, 0 2 3), for quads
    // quads: out holds 6 indices a quad.
    static void writeQuadIndices(uint16_t* out, uint32_t quads);
    // The same coordinates on the CPU, for recordings of systems that share
    // them; at least quads quads long.
    const std::vector<float>& cornerTexcoordData(uint32_t quads);
    // True when both buffers are on the device and reach quads quads.
    bool ready(uint32_t quads) const;

    void releaseGPU() override;
    bool hasGPU() override;
    bool uploadGPU() override;

private:
    QXParticleQuadBuffers() = default;
    ~QXParticleQuadBuffers() override;
    void tracked();

    QXIndexBuffer* mIndices = nullptr;
    uint32_t mIndexQuads = 0;
    QXVertexBuffer* mTexcoords = nullptr;
    uint32_t mTexcoordQuads = 0;
    std::vector<float> mTexcoordData;
    // What the buffers were last asked to reach, for uploads after a release.
    uint32_t mWanted = 0;
};
