#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXFunction.h"
#include "core/QXMatrix3D.h"
#include "core/QXObject.h"
#include "model/CountedRef.h"
#include "render/QXTexture.h"

class QXVertexBuffer;

// The per-instance drawing state of one drawn chunk or ribbon of a shared
// mesh: its four textures (counted while held), a vertex stream with its
// buffer, the pose the draw chose this frame, and a ribbon's trail points.
class QXRenderChunk : public QXObject {
public:
    QXRenderChunk() = default;
    ~QXRenderChunk() override;

    // Each slot's texture: an earlier request of the slot still in flight is
    // withdrawn, so a late arrival never replaces a newer choice and a slot
    // asked over and over leaves one listener with the asset queue. A
    // texture already loaded is taken at once.
    void setTexture(const std::string& url, int priority);
    void setNormalTexture(const std::string& url, int priority);
    void setSpecularTexture(const std::string& url, int priority);
    void setLightTexture(const std::string& url, int priority);

    // Made from vertexStream (four floats a vertex) on first use; null while
    // the stream is empty.
    QXVertexBuffer* getVertexBuffer();
    void releaseGPU() override;
    bool hasGPU() override { return mVertexBuffer != nullptr; }
    bool uploadGPU() override;
    // Lets go of the textures and the buffer; later texture arrivals are
    // ignored.
    void dispose() override;

    QXTexture* getTexture() const { return texture.get(); }
    QXTexture* getNormalTexture() const { return normalTexture.get(); }
    QXTexture* getSpecularTexture() const { return specularTexture.get(); }
    QXTexture* getLightTexture() const { return lightTexture.get(); }

    int chunkIndex = -1;
    // The draw's cross-fade results after an animation switch: bone
    // constants of a skinned chunk, the bone matrix of a rigid one.
    std::vector<float> fadeConstants;
    std::unique_ptr<QXMatrix3D> fadeMatrix;
    // The pose chosen for the current frame; not owned.
    const float* poseConstants = nullptr;
    const QXMatrix3D* poseMatrix = nullptr;
    std::vector<float> vertexStream;
    // When not empty, the draw reads the chunk's uv-and-vertex-number buffer.
    std::vector<float> vertexNumbers;
    int ribbonIndex = -1;
    // Eight floats a trail point (the two ends as x, y, z, 1).
    std::vector<float> trailPoints;
    int trailLength = 0;
    CountedRef<QXTexture> texture;
    CountedRef<QXTexture> normalTexture;
    CountedRef<QXTexture> specularTexture;
    CountedRef<QXTexture> lightTexture;
    // The main texture's url while its request is in flight, else empty.
    const std::string& pendingTextureUrl() const;

private:
    enum Slot { MAIN, NORMAL, SPECULAR, LIGHT, SLOT_COUNT };
    struct VertexBufferRelease {
        void operator()(QXVertexBuffer* buffer) const;
    };

    void request(Slot slot, const std::string& url, int priority);
    // Takes back the slot's request still in flight.
    void withdraw(Slot slot);
    void arrived(Slot slot);
    static uint8_t bit(Slot slot) { return static_cast<uint8_t>(1u << slot); }
    void onTextureLoaded(void* resource);
    void onNormalTextureLoaded(void* resource);
    void onSpecularTextureLoaded(void* resource);
    void onLightTextureLoaded(void* resource);
    CountedRef<QXTexture>& slotRef(Slot slot);
    QXFunction handler(Slot slot);

    std::unique_ptr<QXVertexBuffer, VertexBufferRelease> mVertexBuffer;
    // The url last asked for per slot; an arrival fills its slot from it.
    std::string mRequested[SLOT_COUNT];
    // Slots whose request for mRequested is still with the asset queue.
    uint8_t mWaiting = 0;
    bool mDisposed = false;
};
