// The normal-mapped models: tangent-space light and specular with the effect
// digits of the first mesh groups (800-857), with their light source and
// environment (900-939), and the same receiving the shadow map (1600-1639).
// Sampler 0 is the base, 1 the normal map, 2 the specular mask.
#include "render/QXShaderLibrary.h"
#include "render/shaders/MeshStages.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/SurfaceBlocks.h"

namespace {

// The value is the tens digit of an 800-row id: EFFECT_FLOW with units 4 gives 800 + 30 + 4 = 834.
// Renumbering an entry moves its programs to other ids.
enum MeshEffect { EFFECT_NONE = 0, EFFECT_GRAY = 2, EFFECT_FLOW = 3, EFFECT_FLOW_OWN_UV = 4, EFFECT_PATCH = 5 };
// LIGHT_VERTEX_COLOUR adds to the directional term, while LIGHT_MAP replaces it.
enum LightSource { LIGHT_DIRECTIONAL, LIGHT_VERTEX_COLOUR, LIGHT_MAP };

// Bits of the units digit, so 6 means both. Bit 0 stays clear because ids are registered in pairs
// that differ in skinning.
constexpr int kUVAnimation = 2;
constexpr int kGlow = 4;

MeshVertexStage normalMappedStage(bool skinned)
{
    MeshVertexStage stage;
    stage.skinned = skinned;
    // Normal and tangent give normalMap its frame, and tangentSpecular needs the world position
    // for its eye vector.
    stage.normal = true;
    stage.tangent = true;
    stage.worldPosition = true;
    return stage;
}

// 800-857: the flow reads its overlay from 3 and its mask from 4, the patch
// its noise from 3.
void specularProgram(ProgramComposer& program, bool skinned, int effect, int units)
{
    const bool ownFlowUV = effect == EFFECT_FLOW_OWN_UV;
    const bool flow = effect == EFFECT_FLOW || ownFlowUV;
    MeshVertexStage stage = normalMappedStage(skinned);
    stage.uvType = ownFlowUV ? "vec4" : "vec2";
    meshVertexStage(program, stage);

    PixelBlocks::start(program, stage.uvType, ownFlowUV ? "vUV.xy" : "vUV");
    // The second uv set rides in the same vec4. flowFetch pastes the flowUV text into its line, so
    // it has to be set before that call.
    if (ownFlowUV)
        program.flowUV = "vUV.zw";
    if (units & kUVAnimation)
        PixelBlocks::uvAnimation(program);
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    // The discard comes ahead of the lighting, and the q declared here is read again by patchMix.
    if (effect == EFFECT_PATCH)
        SurfaceBlocks::patchRamp(program, 3);
    SurfaceBlocks::normalMap(program);
    SurfaceBlocks::tangentLight(program);
    SurfaceBlocks::tangentSpecular(program, 2);
    if (flow)
        SurfaceBlocks::flowFetch(program, 3, 4);
    PixelBlocks::diffuse(program);
    PixelBlocks::applyLight(program);
    // Gray replaces the lit colour before specular, flow and glow are added, so those keep their
    // own hues.
    if (effect == EFFECT_GRAY)
        SurfaceBlocks::meshGray(program);
    SurfaceBlocks::addSpecular(program, false);
    if (flow)
        SurfaceBlocks::flowAdd(program);
    if (units & kGlow)
        SurfaceBlocks::tangentGlow(program);
    // Last of the effects, so highlight and glow also fade into patchColor at the dissolving edge.
    if (effect == EFFECT_PATCH)
        SurfaceBlocks::patchMix(program);
    PixelBlocks::additiveColour(program);
    PixelBlocks::finish(program);
}

// 900-939 and 1600-1639: the light map (sampler 3) or the vertex colour
// ride on P6.
void specularLitProgram(ProgramComposer& program, bool skinned, LightSource light, int environment, bool shadowed)
{
    MeshVertexStage stage = normalMappedStage(skinned);
    stage.shadowPosition = shadowed;
    // Name and type must match the `in` lines that vertexColourLight and lightMapLight declare.
    // Directional light needs no extra input.
    if (light == LIGHT_VERTEX_COLOUR) {
        stage.extraInput = 6;
        stage.extraType = "vec4";
        stage.extraName = "vColor";
    } else if (light == LIGHT_MAP) {
        stage.extraInput = 6;
        stage.extraType = "vec2";
        stage.extraName = "vLightUV";
    }
    meshVertexStage(program, stage);

    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    SurfaceBlocks::normalMap(program);
    // tangentLight and lightMapLight both declare L, so exactly one of them may run in a program.
    if (light != LIGHT_MAP)
        SurfaceBlocks::tangentLight(program);
    SurfaceBlocks::tangentSpecular(program, 2);
    PixelBlocks::diffuse(program);
    if (light == LIGHT_MAP)
        SurfaceBlocks::lightMapLight(program, 3);
    if (light == LIGHT_VERTEX_COLOUR)
        SurfaceBlocks::vertexColourLight(program);
    environmentFactors(program, environment);
    PixelBlocks::applyLight(program);
    // Has to precede addSpecular, which names `lit` in its line when shadowed is true.
    if (shadowed)
        PixelBlocks::shadowReceiving(program, 5);
    SurfaceBlocks::addSpecular(program, shadowed);
    environmentApply(program, environment);
    PixelBlocks::additiveColour(program);
    PixelBlocks::finish(program);
}

void putSpecularLit(ProgramSources& sources, int id, LightSource light, int environment, bool shadowed)
{
    putSkinnedPair(sources, id, [light, environment, shadowed](ProgramComposer& program, bool skinned) {
        specularLitProgram(program, skinned, light, environment, shadowed);
    });
}

void putEnvironmentRows(ProgramSources& sources, int first, bool shadowed)
{
    const LightSource rows[3] = {LIGHT_DIRECTIONAL, LIGHT_VERTEX_COLOUR, LIGHT_MAP};
    // Steps of 2 leave the odd ids to the pairs. With first 910, row 2 and digit 3 give 936: the
    // light map with meshEnvironment(3).
    for (int row = 0; row < 3; ++row)
        for (int digit = 0; digit < 5; ++digit)
            putSpecularLit(sources, first + row * 10 + digit * 2, rows[row], meshEnvironment(digit), shadowed);
}

}  // namespace

void fillSpecularPrograms(ProgramSources& sources)
{
    // No effect has the value 1, so this loop registers nothing in the 810s.
    const int effects[] = {EFFECT_NONE, EFFECT_GRAY, EFFECT_FLOW, EFFECT_FLOW_OWN_UV, EFFECT_PATCH};
    for (int effect : effects)
        for (int units = 0; units < 8; units += 2)
            putSkinnedPair(sources, 800 + effect * 10 + units, [effect, units](ProgramComposer& program, bool skinned) {
                specularProgram(program, skinned, effect, units);
            });

    // No directional entry is needed here, as 800 already lights that way without an environment.
    putSpecularLit(sources, 900, LIGHT_MAP, 0, false);
    putSpecularLit(sources, 902, LIGHT_VERTEX_COLOUR, 0, false);
    putEnvironmentRows(sources, 910, false);

    // The order of the lights here differs from the rows below, so these ids can't be derived from
    // the rows array.
    putSpecularLit(sources, 1600, LIGHT_DIRECTIONAL, 0, true);
    putSpecularLit(sources, 1602, LIGHT_MAP, 0, true);
    putSpecularLit(sources, 1604, LIGHT_VERTEX_COLOUR, 0, true);
    putEnvironmentRows(sources, 1610, true);
}
