#pragma once

class ProgramComposer;

// The vertex-stage blocks every program family is built from. Each declares
// the inputs, uniforms and outputs it uses (inputs POSITIONn, uniforms by
// their constant-id names) and adds its lines where it is called.
namespace VertexBlocks {

// The switch that makes skinFourBones read two bones instead of four; the
// library's two-bone variant defines it (see programVariantSources).
constexpr const char* kTwoBonesSwitch = "QX_TWO_BONES";

// p = (P0, 1).
void modelPosition(ProgramComposer& program);
// Four bones from the indices in P4 (each the first of the bone's three
// rows in `boneMatrices`) and the weights in P5, in the chosen form; the
// weights are not normalised, so bonepos.w keeps their sum. The position
// the later blocks transform becomes bonepos.
void skinFourBones(ProgramComposer& program, bool matrixForm);
// One bone whose first row is P1.z (P1 is a vec3); bonepos.w is 1.
void skinOneBone(ProgramComposer& program);
// clip = position x `mvpMatrix`.
void transform(ProgramComposer& program);
// The draw's colour (`acolor`, times the vertex colour of input
// colourInput when that is 0 or more) as vDiffuse; clamped to 0..1 where a
// family carries it as a colour interpolator would. `acolor` alone, the same
// for the whole draw, is left for the pixel stage to read as the uniform
// (ProgramComposer::pixelTint).
void diffuse(ProgramComposer& program, int colourInput, bool clamped);
// The uv of P1, of the given type, as vUV.
void passUV(ProgramComposer& program, const char* type);
// Scales the quad and its uv (local `uv`) by the `sizeGrid` rows that P2
// selects, before the transform: the nine-grid image.
void nineGrid(ProgramComposer& program);
// The world-space normal of the normal input, turned by the bone rows when
// skinned (which needs the matrix form or one bone), as vNormal.
void worldNormal(ProgramComposer& program, int normalInput);
// The tangent of the tangent input, turned and transformed as the normal is,
// as vTangent.
void worldTangent(ProgramComposer& program, int tangentInput);
// The normal input as it stands, as vNormal: geometry placed in world space
// already (terrain).
void passNormal(ProgramComposer& program, int normalInput);
// An input handed to the pixel stage unchanged under the given name (a
// vertex colour as vColor, a light-map uv as vLightUV).
void passInput(ProgramComposer& program, int input, const char* type, const char* name);
// position x `worldMatrix` as vWorldPos: what lamps and fog measure from.
void worldPosition(ProgramComposer& program);
// position x `shadowMatrix` as vShadowPos: where the shadow map is read.
void shadowPosition(ProgramComposer& program);
// The clip position again, as vClip: for reading a texture at the pixel's
// own place on screen.
void clipCopy(ProgramComposer& program);

}  // namespace VertexBlocks
