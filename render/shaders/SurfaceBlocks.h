#pragma once

class ProgramComposer;

// The pixel-stage blocks of models: the effects a mesh can carry (gray,
// rim glow, flow overlay, patch dissolve), the light sources other than the
// directional light (light maps, vertex colours) and the tangent-space
// lighting of the normal-mapped families. They build on PixelBlocks' names:
// `uv`, `c`, `L`, and the unanimated uv the composer keeps (rawUV, flowUV).
namespace SurfaceBlocks {

// The luminance tinted by `grayColor`.
void meshGray(ProgramComposer& program);
// Added light where the world normal faces `glowDir`, sharpened by
// `glowColor`.w.
void rimGlow(ProgramComposer& program);
// The overlay from flowSampler at the flow uv moved by `flowTime` and its
// mask from maskSampler at the unanimated uv; flowAdd adds their product,
// tinted by `flowColor`, once the colour is lit.
void flowFetch(ProgramComposer& program, int flowSampler, int maskSampler);
void flowAdd(ProgramComposer& program);
// The dissolve: texels where the noise (tiled by `patchParams`.z) is below
// the threshold `patchParams`.x are dropped; patchRamp also keeps the ramp q
// over `patchParams`.y that patchMix later blends towards `patchColor`.
void patchClip(ProgramComposer& program, int noiseSampler);
void patchRamp(ProgramComposer& program, int noiseSampler);
void patchMix(ProgramComposer& program);
// L from a light map at the light-map uv (vLightUV), instead of the
// directional term.
void lightMapLight(ProgramComposer& program, int sampler);
// L.rgb += the vertex colour (vColor).
void vertexColourLight(ProgramComposer& program);

// The normal map's normal `nT` (sampler 1 at uv) and the tangent frame of the
// interpolated world normal and tangent; the blocks below work in that frame.
void normalMap(ProgramComposer& program);
// L from the directional light in tangent space on the mapped normal.
void tangentLight(ProgramComposer& program);
// `spec`: the specular light's reflection towards the eye, masked by
// maskSampler at uv.
void tangentSpecular(ProgramComposer& program, int maskSampler);
// c.rgb += spec; with the shadow's lit share when it has been received.
void addSpecular(ProgramComposer& program, bool shadowed);
// The rim glow with `glowDir` taken to tangent space and the mapped normal.
void tangentGlow(ProgramComposer& program);
// `spec` in world space on the normal `n`, unmasked (water).
void worldSpecular(ProgramComposer& program);

}  // namespace SurfaceBlocks
