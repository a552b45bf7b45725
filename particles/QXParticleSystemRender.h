#pragma once

#include <cstdint>
#include <vector>

#include "particles/QXParticleSystem.h"
#include "particles/QXParticleTemplete.h"

class QXIndexBuffer;
class QXVertexBuffer;

// A particle system drawn as textured quads: camera-facing billboards,
// streaks stretched along the velocity, or flat quads in the system's x-y
// plane. Every step writes four vertices per live particle; a frame draws
// them with one indexed draw call, shared with the neighbouring systems
// that draw alike (see setDrawMerging).
class QXParticleSystemRender : public QXParticleSystem {
    QX_DECLARE_TYPE(QXParticleSystemRender)
public:
    // Floats per vertex in the two streams, and per particle.
    static constexpr int kVertexFloats = 11;
    static constexpr int kTexcoordFloats = 3;

    QXParticleSystemRender() = default;
    ~QXParticleSystemRender() override;

    void releaseGPU() override;
    bool hasGPU() override;
    bool uploadGPU() override;
    void dispose() override;
    void render(QXRenderStateStack* stack) override;
    // Marks that the holder's walk of its children draws this system next:
    // only then can its quads be drawn together with its next siblings'.
    void prepareRender() override;
    void initTotalParticles() override;
    // Steps, then hands the written quads to the device at once: a driver
    // that renders in the background may have to finish the frame so far
    // before a buffer changes under it, so uploads made between the frame's
    // draws can cost a full flush each.
    void updateParticles(bool force) override;
    void loadXML(QXXML* root) override;
    bool updateParticle(QXParticle* particle, int slot) override;

    // Grows the arrays to n particles (never shrinks) with every slot's
    // texture coordinates reset to the whole texture.
    void setCapacity(uint32_t n);
    uint32_t getCapacity() const { return mCapacity; }
    const std::vector<float>& getVertexData() const { return mVertexData; }
    // Every slot's texture coordinates, capacity quads long: the shared
    // whole-texture corners until a particle shows part of the texture.
    const std::vector<float>& getTexcoordData() const;
    // True once a particle showed part of the texture: from then on the
    // system keeps texture coordinates (and their buffer) of its own.
    bool hasOwnTexcoords() const { return mOwnTexcoords; }
    // The program the current settings draw with.
    int getProgramId() const;

    // A finite system records every step's quads, an endless one the first
    // life of each particle folded into one cycle.
    QXParticleTemplete* makeTemplete() override;
    // The recording this system replays, or null.
    QXParticleTemplete* getTemplete() const override { return mTemplete.get(); }
    // The recording's frame the last replay step chose, -1 when none.
    int getReplayFrame() const { return mReplayFrame; }
    // World-space replay: three matrix rows per particle slot.
    const std::vector<float>& getBirthMatrices() const { return mBirthMatrices; }
    // The system's own show-bounds flag, or its host effect's.
    bool showsBounds() const;
    // Neighbouring systems of one holder that draw the same way (texture,
    // blend, program, place, colour) are drawn as one draw call from the
    // shared batch buffer (QXParticleBatch). On by default; off, every
    // system is a draw call of its own.
    static void setDrawMerging(bool on) { sDrawMerging = on; }
    static bool isDrawMerging() { return sDrawMerging; }
    // True while the quads went with a neighbour's draw last time: the
    // system then leaves its own vertex buffer unmade.
    bool drawsInRun() const { return mInRun; }

private:
    void writeQuad(const QXParticle& particle, int slot);
    QXVertexBuffer* vertexBuffer();
    QXVertexBuffer* texcoordBuffer();
    QXIndexBuffer* indexBuffer();
    void drawQuads(QXRenderStateStack* stack, bool holderTurn);
    // The systems drawn with this one: this first, then the siblings the
    // holder draws next with nothing drawn between, as long as they draw
    // the same way. Only this one when none join. passed: the siblings the
    // holder reaches after this one up to the run's last, drawing or not.
    void collectRun(QXRenderStateStack* stack, std::vector<QXParticleSystemRender*>& run,
                    std::vector<const QXParticleSystemRender*>& passed);
    // Whether the system's quads can go in a shared run at all.
    bool canJoinRun() const;
    // Whether other's quads, drawn now, would be drawn exactly as this
    // system's are: the same states, constants and texture.
    bool drawsLike(QXParticleSystemRender& other);
    void releaseOwnVertices();
    void replayStep();
    // The bound buffers once more per repeat offset of the holding effect.
    void drawRepeats(QXRenderStateStack* stack, int firstIndex);

    void makeOwnTexcoords();

    static bool sDrawMerging;
    bool mHolderTurn = false;
    bool mInRun = false;
    bool mVertexDirty = false;
    bool mTexcoordDirty = false;
    // Without texture coordinates of its own the system draws with the
    // shared corners (QXParticleQuadBuffers) and holds no copy of them.
    bool mOwnTexcoords = false;
    uint32_t mCapacity = 0;
    QXVertexBuffer* mVertexBuffer = nullptr;
    std::vector<float> mVertexData;
    QXVertexBuffer* mTexcoordBuffer = nullptr;
    std::vector<float> mTexcoordData;
    // The index buffer of the draw in progress (this system's or its
    // recording's).
    QXIndexBuffer* mDrawIndexBuffer = nullptr;
    QXParticleTempleteRef mTemplete;
    std::vector<float> mBirthMatrices;
    int32_t mReplayCounter = -1;
    int32_t mReplayFrame = -1;
};
