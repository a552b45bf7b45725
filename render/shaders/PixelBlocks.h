#pragma once

class ProgramComposer;

// The pixel-stage blocks every program family is built from: `uv` is the
// texture coordinate, `c` the colour being built, `L` the light; each block
// declares the inputs and uniforms it reads. Order is the caller's: the
// factors of the fog blocks are taken before the light is applied and
// applied after it, the shadow between the two.
namespace PixelBlocks {

// The switch that leaves alphaTest out; the library's opaque-texture
// variant defines it (see programVariantSources).
constexpr const char* kOpaqueTextureSwitch = "QX_OPAQUE_TEXTURE";

// uv from the given expression of the vertex stage's vUV (of the given
// type), and an unset c.
void start(ProgramComposer& program, const char* uvType, const char* uvExpression);
void finish(ProgramComposer& program);

// c = the image (sampler 0) at uv.
void base(ProgramComposer& program);
// Mesh form: offset by `uvanim`.xy, then scaled about the centre by .zw.
void uvAnimation(ProgramComposer& program);
// 2D form: scaled by `uvanim`.zw, then offset by .xy (a cell of a sheet).
void uvRectangle(ProgramComposer& program);
// uv moved by `flowTime`.xy (a scrolling image).
void uvScroll(ProgramComposer& program);
// Discards a texel whose alpha is below one half; right after the base.
// Left out under kOpaqueTextureSwitch.
void alphaTest(ProgramComposer& program);
void diffuse(ProgramComposer& program);
// c.rgb += `addcolor`.rgb: the last step wherever it is used.
void additiveColour(ProgramComposer& program);
void gray2D(ProgramComposer& program);
// White blend: the colour fades to white as alpha falls, and alpha becomes
// 1 where it is at most `colortest`.w, else 0.
void colourTest(ProgramComposer& program);

// L = the directional light on the interpolated world normal.
void directionalLight(ProgramComposer& program);
// L.rgb += the point lamp at `lampPos` (w its range), fading linearly to
// nothing at the range; needs the world position.
void lamp(ProgramComposer& program);
void applyLight(ProgramComposer& program);
// The distance fog's factor from the camera (`fogParams`: x start, z range).
void fogFactor(ProgramComposer& program);
void applyFog(ProgramComposer& program);
// The vertical fog's factor below the height `vfogParams`.y over .z.
void verticalFogFactor(ProgramComposer& program);
void applyVerticalFog(ProgramComposer& program);
// c = the distance from `cameraPos`, from `depthParams`.x over .z, in every
// channel: the depth image other passes read.
void distanceDepth(ProgramComposer& program);
// Five taps of the shadow map on sampler n around the shadow position; each
// tap lights where the depth spread over the map's four channels is not
// nearer. The lit share darkens c towards `shadowColor`.
void shadowReceiving(ProgramComposer& program, int sampler);

}  // namespace PixelBlocks
