#pragma once

#include "render/scene/QXLitChunkFlags.h"

class QXChunk;
class QXRenderChunk;
class QXRenderStateStack;
class QXTexture;
struct QXEntityDrawState;
struct QXGlowRecord;

// The mesh passes of one entity draw: which image is being made (the
// renderer's pass flags) and the entity's switches pick the passes, and each
// pass walks the entity's render chunks, chooses program and vertex
// declaration, sets the uniforms, binds streams and textures and draws the
// chunk's triangles through the device context.
namespace QXMeshPasses {

// Prepares the bone data of every render chunk for this frame (skin array
// or bone matrix, cross-faded for 150 ms after an animation switch).
void prepareBoneData(QXEntityDrawState& entity);

void renderEntityPasses(QXEntityDrawState& entity, QXRenderStateStack* stack);

void drawShadowMapPass(QXEntityDrawState& entity, QXRenderStateStack* stack);
void drawReflectionPass(QXEntityDrawState& entity, QXRenderStateStack* stack);
void drawDepthPass(QXEntityDrawState& entity, QXRenderStateStack* stack);
void drawProjectedShadowPass(QXEntityDrawState& entity, QXRenderStateStack* stack);
void drawGhostPass(QXEntityDrawState& entity, QXRenderStateStack* stack);
void drawEdgePass(QXEntityDrawState& entity, QXRenderStateStack* stack);
void drawLitPass(QXEntityDrawState& entity, QXRenderStateStack* stack);

// The texture the lit pass draws a render chunk with: the parent particle
// system's override, else the entity's skin texture, else the chunk's own.
QXTexture* litTexture(const QXEntityDrawState& entity, const QXRenderChunk* renderChunk);
// The lit pass's facts about one render chunk of the entity (chunk is the
// mesh chunk it names), with lamp, fog and vfog off: those follow the camera
// (QXLitChunkFlags::setFogLamp, gated by litFogLampGate). Skinned only when
// this frame's bone data gave the chunk a skin array.
QXLitChunkFlags litChunkFlags(const QXEntityDrawState& entity, const QXRenderChunk* renderChunk, QXChunk* chunk);
// Whether lamp and fog may apply to the entity's lit draws at all.
bool litFogLampGate(const QXEntityDrawState& entity, bool uiPass);

// The glow layer's draws of a record its normal pass queued (the map layer
// runs them after its tree): the rim glow over everything drawn, or, with
// simple glow, a faint ghost of the body. World matrix and alpha come from
// the record, or from the stack's top when it is null. They add triangles
// but no draw call.
void drawGlowEntity(QXEntityDrawState& entity, QXRenderStateStack* stack, const QXGlowRecord* record);
void drawGhostEntity(QXEntityDrawState& entity, QXRenderStateStack* stack, const QXGlowRecord* record);

}  // namespace QXMeshPasses
