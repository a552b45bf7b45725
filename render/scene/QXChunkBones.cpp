/*
 * Turns a chunk, a skeleton and a frame number into what a draw needs: palette rows, a single bone
 * matrix or a vertex buffer. Palette rows are cached per chunk, built on first request, and mixed
 * into the caller's array when two poses are blended. Derived vertex data takes another path: its
 * array is computed once and kept on the chunk, and the device buffer is made from it whenever it
 * is missing. The cache map and the UV record are statics used without a lock, so callers must
 * stay on one thread.
 */
#include "render/scene/QXChunkBones.h"

#include <cmath>
#include <iterator>
#include <map>

#include "core/QXAxisBox.h"
#include "core/QXMatrix3D.h"
#include "core/QXWeakRef.h"
#include "model/QXBoneTrack.h"
#include "model/QXChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXContext.h"
#include "render/QXVertexBuffer.h"
#include "render/scene/QXBoneBlend.h"
#include "render/scene/QXSkinCache.h"

namespace {

struct ChunkSkins {
    QXWeakRef<QXObject> chunk;
    QXSkinCache cache;
};

// Keyed by address, checked through the weak reference: an entry whose
// chunk is gone is dropped before a new chunk at that address uses it.
std::map<QXObject*, ChunkSkins>& skinCaches()
{
    static std::map<QXObject*, ChunkSkins> caches;
    return caches;
}

// Finds or makes the chunk's cache in three steps: drop a stale entry, sweep if the map has grown,
// then insert. The reference survives later insertions, as map entries do not move, but not the
// removal of its own entry.
QXSkinCache& cacheOf(QXChunk* chunk)
{
    auto& caches = skinCaches();
    auto found = caches.find(chunk);
    if (found != caches.end() && found->second.chunk.get() != chunk) {
        caches.erase(found);
        // The erased iterator may not be used again; end() sends the code on to make a new entry.
        found = caches.end();
    }
    if (found == caches.end()) {
        // Chunks of dropped meshes leave their arrays behind until their
        // address comes back; a sweep whenever the map has doubled bounds it.
        static size_t sweepAt = 64;
        if (caches.size() >= sweepAt) {
            for (auto it = caches.begin(); it != caches.end();)
                it = it->second.chunk.get() ? std::next(it) : caches.erase(it);
            // If a sweep at 64 entries finds 20 dead, 44 remain and the next sweep waits for 2 *
            // 44 + 64 = 152. The added 64 keeps a nearly empty map from being swept at each
            // insertion.
            sweepAt = 2 * caches.size() + 64;
        }
        found = caches.emplace(chunk, ChunkSkins{QXWeakRef<QXObject>(chunk), QXSkinCache()}).first;
    }
    return found->second.cache;
}

bool hasFrame(QXSkeleton* skeleton, int frame)
{
    // Frames run from 0 to frameCount - 1. Callers depend on the lower bound when they cast the
    // frame to an unsigned type.
    return skeleton && skeleton->isLoaded() && frame >= 0 && frame < skeleton->frameCount;
}

QXBoneTrack* boneOf(QXChunk* chunk, QXSkeleton* skeleton)
{
    return skeleton ? skeleton->getBone(chunk->name) : nullptr;
}

// Makes (on first use) and fills a derived buffer from the chunk's kept
// array; after a device release the buffer comes back from that array.
QXVertexBuffer* derivedBuffer(QXChunk* chunk, QXChunk::RendererBuffer which, int floatsPerVertex)
{
    QXVertexBuffer* buffer = chunk->getRendererBuffer(which);
    if (buffer)
        return buffer;
    // The caller must have filled this array, because the upload reads vertexCount *
    // floatsPerVertex floats from it. Without a device the array simply stays for a later call.
    const std::vector<float>& data = chunk->rendererArray(which);
    if (data.empty() || !QXContext::instance || chunk->vertexCount <= 0)
        return nullptr;
    buffer = QXContext::instance->createVertexBuffer(chunk->vertexCount, floatsPerVertex);
    if (!buffer)
        return nullptr;
    buffer->upload(data.data(), 0, chunk->vertexCount);
    chunk->setRendererBuffer(which, buffer);
    return buffer;
}

bool hasUV(const QXChunk* chunk)
{
    return chunk->vertexCount > 0 && chunk->uv.size() >= 2 * static_cast<size_t>(chunk->vertexCount);
}

}  // namespace

namespace QXChunkBones {

// True when the palette alone can move the chunk: it must be present, within the limit, and not
// overruled by an animation on the chunk's own bone.
bool isSkinnable(QXChunk* chunk, QXSkeleton* skeleton)
{
    if (!chunk || !skeleton || !skeleton->isLoaded())
        return false;
    if (chunk->palette.empty() || chunk->palette.size() > static_cast<size_t>(kMaxSkinnedPalette))
        return false;
    const QXBoneTrack* bone = boneOf(chunk, skeleton);
    // With no bone of the chunk's name there is no motion of its own to respect.
    if (!bone)
        return true;
    // Positions and rotations count only as a pair; one without the other still leaves the chunk
    // skinnable.
    const bool ownMotion = !bone->vertexFrames.empty() || !bone->matrices.empty() ||
                           (!bone->positions.empty() && !bone->rotations.empty());
    return !ownMotion;
}

// Always computes, into storage the caller provides; getSkinMatrices passes its cache slot here to
// have it filled.
const std::vector<float>* buildSkinMatrices(QXChunk* chunk, QXSkeleton* skeleton, int frame, std::vector<float>* out)
{
    if (!chunk || !out || !hasFrame(skeleton, frame) || chunk->palette.empty())
        return nullptr;
    // Twelve floats a palette entry; a bone outside the skeleton, or one
    // without a matrix at this frame, keeps twelve zeros.
    out->resize(chunk->palette.size() * 12);
    // Taken after the resize, which may move the storage. Three palette entries make 36 floats, in
    // palette order.
    float* rows = out->data();
    for (uint32_t entry : chunk->palette) {
        const QXBoneTrack* bone = entry < skeleton->bones.size() ? skeleton->bones[entry] : nullptr;
        QXBoneBlend::writeSkinRows(bone ? bone->getFrameMatrix(static_cast<uint32_t>(frame)) : nullptr, rows);
        rows += 12;
    }
    return out;
}

const std::vector<float>* getSkinMatrices(QXChunk* chunk, QXSkeleton* skeleton, int frame)
{
    if (!chunk || !hasFrame(skeleton, frame) || chunk->palette.empty())
        return nullptr;
    std::vector<float>* rows = cacheOf(chunk).frame(skeleton, frame, skeleton->frameCount);
    if (!rows)
        return nullptr;
    // Empty means not built yet. Built rows cannot be empty, since an empty palette was turned
    // away above.
    if (rows->empty())
        buildSkinMatrices(chunk, skeleton, frame, rows);
    return rows;
}

const std::vector<float>* getBlendedSkinMatrices(QXChunk* chunk, QXSkeleton* first, int firstFrame, QXSkeleton* second,
                                                 int secondFrame, float t, std::vector<float>* out)
{
    // Close to either end the cached rows are returned and out is not written, so the caller must
    // use the returned pointer and not out. The other pose is not looked up, so it may be missing.
    if (std::fabs(t) <= QXBoneBlend::kSnap)
        return getSkinMatrices(chunk, first, firstFrame);
    if (std::fabs(t - 1.0f) <= QXBoneBlend::kSnap)
        return getSkinMatrices(chunk, second, secondFrame);
    const std::vector<float>* a = getSkinMatrices(chunk, first, firstFrame);
    const std::vector<float>* b = getSkinMatrices(chunk, second, secondFrame);
    if (!a || !b || !out || a->size() != b->size())
        return nullptr;
    // The blend stops at the shortest of its three arrays, so out needs its full length first.
    out->resize(a->size());
    QXBoneBlend::blend(*a, *b, t, out);
    return out;
}

// The pointer leads into the bone's track, not to a copy. Null means no such bone, frame or
// matrix.
const QXMatrix3D* getBoneMatrix(QXChunk* chunk, QXSkeleton* skeleton, int frame)
{
    if (!chunk || !hasFrame(skeleton, frame))
        return nullptr;
    const QXBoneTrack* bone = boneOf(chunk, skeleton);
    return bone ? bone->getFrameMatrix(static_cast<uint32_t>(frame)) : nullptr;
}

const QXMatrix3D* getBlendedBoneMatrix(QXChunk* chunk, QXSkeleton* first, int firstFrame, QXSkeleton* second,
                                       int secondFrame, float t, QXMatrix3D* out)
{
    // As with the palette rows, an end pose comes back directly and leaves out unwritten.
    if (std::fabs(t) <= QXBoneBlend::kSnap)
        return getBoneMatrix(chunk, first, firstFrame);
    if (std::fabs(t - 1.0f) <= QXBoneBlend::kSnap)
        return getBoneMatrix(chunk, second, secondFrame);
    const QXMatrix3D* a = getBoneMatrix(chunk, first, firstFrame);
    const QXMatrix3D* b = getBoneMatrix(chunk, second, secondFrame);
    if (!a || !b || !out)
        return nullptr;
    QXBoneBlend::blend(*a, *b, t, out);
    return out;
}

QXVertexBuffer* getPositionBuffer(QXChunk* chunk, QXSkeleton* skeleton, int frame)
{
    if (!chunk)
        return nullptr;
    const QXBoneTrack* bone = hasFrame(skeleton, frame) ? boneOf(chunk, skeleton) : nullptr;
    // The bone's points are used only if they match the vertex count, because the upload below
    // reads that many vertices from them.
    const float* points =
        bone && bone->pointCount == chunk->vertexCount ? bone->getVertexFrame(static_cast<uint32_t>(frame)) : nullptr;
    if (!points || !QXContext::instance)
        return chunk->getBasePositionBuffer();
    // One buffer per chunk is refilled at each call, so a chunk drawn at two frames must be drawn
    // before the second is requested.
    QXVertexBuffer* buffer = chunk->getRendererBuffer(QXChunk::ANIMATED_POSITION_BUFFER);
    if (!buffer) {
        buffer = QXContext::instance->createVertexBuffer(chunk->vertexCount, 3);
        if (!buffer)
            return chunk->getBasePositionBuffer();
        chunk->setRendererBuffer(QXChunk::ANIMATED_POSITION_BUFFER, buffer);
    }
    buffer->upload(points, 0, chunk->vertexCount);
    return buffer;
}

QXVertexBuffer* getEffectUVBuffer(QXChunk* chunk)
{
    if (!chunk || !hasUV(chunk))
        return nullptr;
    std::vector<float>& data = chunk->rendererArray(QXChunk::UV_INDEX_BUFFER);
    // Filled only while empty, so changes to uv after the first call do not show. The third float
    // is the vertex's own index: vertex 2 at (0.5, 0.25) gives 0.5, 0.25, 2.
    if (data.empty()) {
        data.reserve(3 * static_cast<size_t>(chunk->vertexCount));
        for (int i = 0; i < chunk->vertexCount; ++i) {
            data.push_back(chunk->uv[2 * i]);
            data.push_back(chunk->uv[2 * i + 1]);
            data.push_back(static_cast<float>(i));
        }
    }
    return derivedBuffer(chunk, QXChunk::UV_INDEX_BUFFER, 3);
}

QXVertexBuffer* getFlowUVBuffer(QXChunk* chunk, const QXAxisBox& box)
{
    // hasUV has also made sure that vertexCount is positive, so the cast is sound.
    if (!chunk || !hasUV(chunk) || chunk->positions.size() < 3 * static_cast<size_t>(chunk->vertexCount))
        return nullptr;
    std::vector<float>& data = chunk->rendererArray(QXChunk::MAPPING_BUFFER);
    // The box is read only while the array is being built; a later call with another box gets the
    // first values back.
    if (data.empty()) {
        data.reserve(4 * static_cast<size_t>(chunk->vertexCount));
        for (int i = 0; i < chunk->vertexCount; ++i) {
            const float* p = &chunk->positions[3 * static_cast<size_t>(i)];
            data.push_back(chunk->uv[2 * i]);
            data.push_back(chunk->uv[2 * i + 1]);
            data.push_back(QXBoneBlend::flowAround(p[0], p[1]));
            data.push_back(QXBoneBlend::flowHeight(p[2], box.minimum.z, box.maximum.z));
        }
    }
    return derivedBuffer(chunk, QXChunk::MAPPING_BUFFER, 4);
}

QXVertexBuffer* getTangentBuffer(QXChunk* chunk)
{
    if (!chunk || chunk->vertexCount <= 0 || chunk->normals.size() < 3 * static_cast<size_t>(chunk->vertexCount))
        return nullptr;
    std::vector<float>& data = chunk->rendererArray(QXChunk::TANGENT_BUFFER);
    // Four floats are not needed here: each tangent is three, in vertex order, taken from the
    // normal alone.
    if (data.empty()) {
        data.reserve(3 * static_cast<size_t>(chunk->vertexCount));
        for (int i = 0; i < chunk->vertexCount; ++i) {
            const float* n = &chunk->normals[3 * static_cast<size_t>(i)];
            const QXVector3 t = QXBoneBlend::tangent(QXVector3(n[0], n[1], n[2]));
            data.push_back(t.x);
            data.push_back(t.y);
            data.push_back(t.z);
        }
    }
    return derivedBuffer(chunk, QXChunk::TANGENT_BUFFER, 3);
}

const float* getUVAnim(QXChunk* chunk, QXSkeleton* skeleton, int frame)
{
    // The first four floats never change and the last four are overwritten by each successful
    // call. The pointer returned is the same for all chunks, so it must be read before the next
    // call.
    static float record[8] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    if (!chunk || !hasFrame(skeleton, frame))
        return nullptr;
    const QXBoneTrack* bone = boneOf(chunk, skeleton);
    const size_t start = 4 * static_cast<size_t>(frame);
    // Each frame has four floats: frame 2 starts at 8 and needs at least 12 in the track.
    if (!bone || bone->frameVectors.size() < start + 4)
        return nullptr;
    for (int i = 0; i < 4; ++i)
        record[4 + i] = bone->frameVectors[start + static_cast<size_t>(i)];
    return record;
}

// Counts without erasing, so entries of dead chunks remain in the map until a sweep or the reuse
// of their address.
int cachedChunkCount()
{
    int alive = 0;
    for (auto& entry : skinCaches()) {
        if (entry.second.chunk.get())
            ++alive;
    }
    return alive;
}

}  // namespace QXChunkBones
