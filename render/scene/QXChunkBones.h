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
// flow uv, tangents) and UV track. Skin arrays are built once per chunk,
// skeleton and frame and shared by every entity showing them; a deleted chunk
// or skeleton takes its arrays with it, so neither can answer for a new
// object made later at the same address.
namespace QXChunkBones {

constexpr int kMaxSkinnedPalette = 32;

// Drawn with a skin array: a loaded skeleton, 1 to 32 palette entries, and
// no bone of the chunk's name that carries motion of its own (such a chunk
// is carried rigidly by that bone).
bool isSkinnable(QXChunk* chunk, QXSkeleton* skeleton);
// Palette size x 12 floats (three rows a palette bone), or null without a
// loaded skeleton, with a frame outside it or an empty palette.
const std::vector<float>* getSkinMatrices(QXChunk* chunk, QXSkeleton* skeleton, int frame);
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
