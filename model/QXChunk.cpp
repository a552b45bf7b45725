/*
 * Copies a checked mesh record into the chunk's own arrays and serves device buffers out of them.
 * read picks the format, uploadGPU turns the format into a set of getters that must all succeed,
 * and the getters fill their empty slots through makeBuffer, or directly for the indices. Colours,
 * bone slots and weights pass through a cached float array on the way. releaseGPU empties the
 * slots but leaves arrays and caches alone, so a later upload needs neither the file nor a new
 * conversion. Until read has set a format other than 0, no upload succeeds.
 */
#include "model/QXChunk.h"

#include <cstring>

#include "model/MeshRecordLayout.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXVertexBuffer.h"

// Arrays are copied from the file as they lie: the files are little-endian,
// like every machine the engine builds for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "model files are read in place as little-endian");

namespace {

// Does no bounds check of its own: it relies on read having passed the layout through check first.
// An absent array is left empty, which the rest of the class reads as a missing attribute.
template <class T>
void copyArray(std::vector<T>& out, const uint8_t* data, size_t offset, size_t count)
{
    out.clear();
    if (offset == MeshRecordLayout::kAbsent)
        return;
    out.resize(count);
    // For a count of 0 the vector's data() may be null, which memcpy does not accept even for no
    // bytes.
    if (count)
        std::memcpy(out.data(), data + offset, count * sizeof(T));
}

// Byte n counted from the lowest: for 0x44332211 and n = 1 the result is 0x22.
uint8_t byteOf(uint32_t word, int n)
{
    return static_cast<uint8_t>((word >> (8 * n)) & 0xff);
}

}  // namespace

// unique_ptr calls this for non-null buffers only, so no test is needed. The body sits here
// because deleting needs the complete buffer type, which the header only declares.
void QXChunk::VertexBufferRelease::operator()(QXVertexBuffer* buffer) const
{
    buffer->dispose();
    delete buffer;
}

void QXChunk::IndexBufferRelease::operator()(QXIndexBuffer* buffer) const
{
    buffer->dispose();
    delete buffer;
}

QXChunk::QXChunk() = default;

// The manager is told to forget the chunk before its memory goes, so that it keeps no pointer to
// it.
QXChunk::~QXChunk()
{
    releaseGPU();
    QXFreeGPUManager::forget(this);
}

int QXChunk::kindOfName(const std::string& chunkName)
{
    static const struct {
        const char* prefix;
        int kind;
    } kPrefixes[] = {
        {"ribb.", KIND_RIBBON}, {"plne.", KIND_PLANE},     {"efft.", KIND_EFFECT}, {"ligt.", KIND_LIGHT},
        {"bbox.", KIND_BOX},    {"coll.", KIND_COLLISION}, {"atta.", KIND_ATTACH},
    };
    for (const auto& entry : kPrefixes) {
        // A name shorter than five characters is compared as it is and simply fails to match;
        // compare does not throw at position 0.
        if (chunkName.compare(0, 5, entry.prefix) == 0)
            return entry.kind;
    }
    return KIND_DRAWN;
}

bool QXChunk::read(const uint8_t* data, const MeshRecordLayout& layout)
{
    // Checked before the first assignment, so a refused record leaves the members as they were.
    if (!data || !layout.check(data).empty())
        return false;
    name = layout.name;
    texture = layout.texture;
    kind = kindOfName(name);
    vertexCount = layout.vertexCount;
    indexCount = layout.indexCount;
    const size_t n = static_cast<size_t>(vertexCount);
    copyArray(positions, data, layout.positions, 3 * n);
    copyArray(normals, data, layout.normals, 3 * n);
    copyArray(colours, data, layout.colours, n);
    copyArray(uv, data, layout.uv, 2 * n);
    copyArray(uv2, data, layout.uv2, 2 * n);
    copyArray(boneIndices, data, layout.boneIndices, n);
    copyArray(boneWeights, data, layout.boneWeights, n);
    copyArray(indices, data, layout.indices, static_cast<size_t>(indexCount));
    paletteFlag = layout.paletteFlag;
    copyArray(palette, data, layout.palette, static_cast<size_t>(layout.paletteCount));

    // The order decides when several arrays are present: normals with a palette give 2, but the
    // same record with uv2 as well gives 5, whose upload makes no bone buffers.
    if (!uv2.empty())
        format = 5;
    else if (!normals.empty())
        format = palette.empty() ? 1 : 2;
    else if (!colours.empty())
        format = palette.empty() ? 3 : 4;
    else
        format = 0;
    return true;
}

// Fills slot once and returns what it holds afterwards. Without a context or data the slot stays
// empty and null comes back, so a later call tries again. data must hold vertexCount *
// floatsPerVertex floats.
QXVertexBuffer* QXChunk::makeBuffer(VertexBufferPtr& slot, const std::vector<float>& data, int floatsPerVertex)
{
    if (slot)
        return slot.get();
    if (data.empty() || vertexCount <= 0 || !QXContext::instance)
        return nullptr;
    slot.reset(QXContext::instance->createVertexBuffer(vertexCount, floatsPerVertex));
    if (slot)
        slot->upload(data.data(), 0, vertexCount);
    return slot.get();
}

QXVertexBuffer* QXChunk::getBasePositionBuffer()
{
    return makeBuffer(mPositionBuffer, positions, 3);
}

QXVertexBuffer* QXChunk::getUVBuffer()
{
    return makeBuffer(mUVBuffer, uv, 2);
}

QXVertexBuffer* QXChunk::getUV2Buffer()
{
    return makeBuffer(mUV2Buffer, uv2, 2);
}

QXVertexBuffer* QXChunk::getNormalBuffer()
{
    return makeBuffer(mNormalBuffer, normals, 3);
}

QXVertexBuffer* QXChunk::getColorBuffer()
{
    if (colours.empty())
        return nullptr;
    return makeBuffer(mColorBuffer, getColorFloats(), 4);
}

QXVertexBuffer* QXChunk::getBoneIndexBuffer()
{
    if (boneIndices.empty())
        return nullptr;
    return makeBuffer(mBoneIndexBuffer, getBoneIndexFloats(), 4);
}

QXVertexBuffer* QXChunk::getBoneWeightBuffer()
{
    // Tests the bone slots, not the weights: a chunk without stored weights still gets a buffer,
    // with weights derived from its slots.
    if (boneIndices.empty())
        return nullptr;
    return makeBuffer(mBoneWeightBuffer, getBoneWeightFloats(), 4);
}

QXIndexBuffer* QXChunk::getIndexBuffer()
{
    if (mIndexBuffer)
        return mIndexBuffer.get();
    if (indices.empty() || !QXContext::instance)
        return nullptr;
    mIndexBuffer.reset(QXContext::instance->createIndexBuffer(indexCount));
    if (mIndexBuffer)
        mIndexBuffer->upload(indices.data(), 0, indexCount);
    return mIndexBuffer.get();
}

const std::vector<float>& QXChunk::getColorFloats()
{
    if (mColorFloats.empty() && !colours.empty()) {
        mColorFloats.reserve(4 * colours.size());
        // The word holds B, G, R, A from its lowest byte up.
        for (uint32_t word : colours) {
            // Reordered to R, G, B, A: 0xFF804020 has bytes 0x20, 0x40, 0x80, 0xFF from the lowest
            // up and becomes about 0.502, 0.251, 0.125, 1.
            for (int b : {2, 1, 0, 3})
                mColorFloats.push_back(static_cast<float>(byteOf(word, b)) / 255.0f);
        }
    }
    return mColorFloats;
}

const std::vector<float>& QXChunk::getBoneIndexFloats()
{
    if (mBoneIndexFloats.empty() && !boneIndices.empty()) {
        mBoneIndexFloats.reserve(4 * boneIndices.size());
        // A slot names the first of the three constant rows of its palette
        // entry's matrix.
        for (uint32_t word : boneIndices) {
            for (int slot = 0; slot < 4; ++slot) {
                const int entry = byteOf(word, slot);
                // Entry 5 becomes 15, the row where its matrix starts. An empty slot becomes 0, a
                // readable row, rather than 255 * 3.
                mBoneIndexFloats.push_back(entry == kEmptyBoneSlot ? 0.0f : static_cast<float>(entry * 3));
            }
        }
    }
    return mBoneIndexFloats;
}

const std::vector<float>& QXChunk::getBoneWeightFloats()
{
    if (mBoneWeightFloats.empty() && !boneIndices.empty()) {
        mBoneWeightFloats.reserve(4 * boneIndices.size());
        for (size_t v = 0; v < boneIndices.size(); ++v) {
            if (!boneWeights.empty()) {
                for (int slot = 0; slot < 4; ++slot)
                    mBoneWeightFloats.push_back(static_cast<float>(byteOf(boneWeights[v], slot)) / 255.0f);
                continue;
            }
            // Without weights the used slots share the vertex equally.
            int used = 0;
            for (int slot = 0; slot < 4; ++slot)
                used += byteOf(boneIndices[v], slot) != kEmptyBoneSlot ? 1 : 0;
            for (int slot = 0; slot < 4; ++slot) {
                const bool isUsed = byteOf(boneIndices[v], slot) != kEmptyBoneSlot;
                // Two used slots get 0.5 each. used is at least 1 whenever isUsed holds, so
                // nothing is divided by 0; a vertex with no used slot gets four zeros.
                mBoneWeightFloats.push_back(isUsed ? 1.0f / static_cast<float>(used) : 0.0f);
            }
        }
    }
    return mBoneWeightFloats;
}

int QXChunk::weightSlotsUsed()
{
    // -1 marks a count not yet worked out, since 0 is a valid result.
    if (mWeightSlotsUsed >= 0)
        return mWeightSlotsUsed;
    const std::vector<float>& weights = getBoneWeightFloats();
    int used = 0;
    for (size_t i = 0; i + 3 < weights.size() && used < 4; i += 4) {
        // Only slots that could raise the count are looked at. Weights 0.5, 0.5, 0, 0 give 2,
        // after which later vertices are tested in slots 3 and 2 alone; at 4 the outer loop ends.
        for (int slot = 3; slot >= used; --slot) {
            if (weights[i + static_cast<size_t>(slot)] != 0.0f) {
                used = slot + 1;
                break;
            }
        }
    }
    mWeightSlotsUsed = used;
    return used;
}

// The getters run until the first one returns null. Buffers made before that stay in their slots,
// so the next call only makes what is still missing.
bool QXChunk::uploadGPU()
{
    if (gpuReady)
        return true;
    bool ready = false;
    switch (format) {
    case 1:
        ready = getBasePositionBuffer() && getUVBuffer() && getNormalBuffer() && getIndexBuffer();
        break;
    case 2:
        ready = getBasePositionBuffer() && getUVBuffer() && getNormalBuffer() && getBoneIndexBuffer() &&
                getBoneWeightBuffer() && getIndexBuffer();
        break;
    case 3:
        ready = getBasePositionBuffer() && getUVBuffer() && getColorBuffer() && getIndexBuffer();
        break;
    case 4:
        ready = getBasePositionBuffer() && getUVBuffer() && getColorBuffer() && getBoneIndexBuffer() &&
                getBoneWeightBuffer() && getIndexBuffer();
        break;
    case 5:
        ready = getBasePositionBuffer() && getUVBuffer() && getUV2Buffer() && getNormalBuffer() && getIndexBuffer();
        break;
    // Format 0 has no buffer set, so such a chunk never becomes ready.
    default:
        ready = false;
        break;
    }
    gpuReady = ready;
    return ready;
}

// The renderer's buffers go as well, but mRendererArrays stays for uploading them again. gpuReady
// must drop here, or uploadGPU would return early with empty slots.
void QXChunk::releaseGPU()
{
    for (VertexBufferPtr* slot : {&mPositionBuffer, &mUVBuffer, &mUV2Buffer, &mNormalBuffer, &mColorBuffer,
                                  &mBoneIndexBuffer, &mBoneWeightBuffer})
        slot->reset();
    mIndexBuffer.reset();
    for (VertexBufferPtr& slot : mRendererBuffers)
        slot.reset();
    gpuReady = false;
}

void QXChunk::dispose()
{
    releaseGPU();
    QXFreeGPUManager::forget(this);
    QXObject::dispose();
}

QXVertexBuffer* QXChunk::getRendererBuffer(RendererBuffer which) const
{
    return which >= 0 && which < RENDERER_BUFFER_COUNT ? mRendererBuffers[which].get() : nullptr;
}

void QXChunk::setRendererBuffer(RendererBuffer which, QXVertexBuffer* buffer)
{
    if (which >= 0 && which < RENDERER_BUFFER_COUNT)
        mRendererBuffers[which].reset(buffer);
}

// A reference has to refer to something, so a value out of range gets the first array.
std::vector<float>& QXChunk::rendererArray(RendererBuffer which)
{
    return mRendererArrays[which >= 0 && which < RENDERER_BUFFER_COUNT ? which : 0];
}

// An empty palette fits any skeleton, even one with no bones. With 20 bones, entry 19 passes and
// entry 20 fails.
bool QXChunk::paletteFits(size_t boneCount) const
{
    for (uint32_t entry : palette) {
        if (entry >= boneCount)
            return false;
    }
    return true;
}
