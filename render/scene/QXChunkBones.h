#pragma once

#include <vector>

class QXChunk;
class QXSkeleton;
class QXVertexBuffer;
struct QXAxisBox;
struct QXMatrix3D;

// What a mesh chunk gives the passes besides its own buffers: its skin array
// or bone matrix at a frame of a skeleton (cross-faded after an animation
// switch), vertex-animated positions, and the derived streams (effect uv,
// flow uv, tangents) and UV track. A chunk keeps the skin arrays of the few
// (skeleton, frame) pairs it was drawn with last (QXSkinCache), shared by
// every entity showing them, whatever the skeleton's frame count; a deleted
// chunk or skeleton takes its arrays with it, so neither can answer for a
// new object made later at the same address.
namespace QXChunkBones {

constexpr int kMaxSkinnedPalette = 32;

// Drawn with a skin array: a loaded skeleton, 1 to 32 palette entries, and
// no bone of the chunk's name that carries motion of its own (such a chunk
// is carried rigidly by that bone).
bool isSkinnable(QXChunk* chunk, QXSkeleton* skeleton);
// Palette size x 12 floats (three rows a palette bone), or null without a
// loaded skeleton, with a frame outside it or an empty palette. The array
// is the cache's: it keeps this pose until QXSkinCache::kFrameSlots other
// poses of the chunk have been asked for.
const std::vector<float>* getSkinMatrices(QXChunk* chunk, QXSkeleton* skeleton, int frame);
// The same rows written into out, outside the cache (poses that would only
// push the current ones out of it); out, or null as above.
const std::vector<float>* buildSkinMatrices(QXChunk* chunk, QXSkeleton* skeleton, int frame, std::vector<float>* out);
// (1 - t) first pose + t second pose into out; within 0.001 of 0 or 1 the
// pose itself. Null when a pose is missing.
const std::vector<float>* getBlendedSkinMatrices(QXChunk* chunk, QXSkeleton* first, int firstFrame, QXSkeleton* second,
                                                 int secondFrame, float t, std::vector<float>* out);
// The matrix of the bone named like the chunk at the frame, or null.
const QXMatrix3D* getBoneMatrix(QXChunk* chunk, QXSkeleton* skeleton, int frame);
const QXMatrix3D* getBlendedBoneMatrix(QXChunk* chunk, QXSkeleton* first, int firstFrame, QXSkeleton* second,
                                       int secondFrame, float t, QXMatrix3D* out);
// The bone's vertex frame when it holds exactly the chunk's vertices, else
// the file's positions.
QXVertexBuffer* getPositionBuffer(QXChunk* chunk, QXSkeleton* skeleton, int frame);
// (u, v, vertex number) per vertex; null without uv.
QXVertexBuffer* getEffectUVBuffer(QXChunk* chunk);
// (u, v, around the Z axis, height in the box) per vertex, built once with
// the first box given; null without uv.
QXVertexBuffer* getFlowUVBuffer(QXChunk* chunk, const QXAxisBox& box);
// n x Z per normal; null without normals.
QXVertexBuffer* getTangentBuffer(QXChunk* chunk);
// Eight floats, (0, 1, 0, 1) then the bone's four floats at the frame; the
// record is shared and overwritten by the next call. Null without a track.
const float* getUVAnim(QXChunk* chunk, QXSkeleton* skeleton, int frame);

// Skin arrays held for chunks still alive (deleted chunks not counted).
int cachedChunkCount();

}  // namespace QXChunkBones
