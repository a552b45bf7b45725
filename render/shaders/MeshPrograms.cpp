// The model families without normal maps: unlit and lit meshes with their
// effect digits, the effect passes (height flow, glow, projected shadow,
// outline) and the depth writers of the shadow map and the depth image.
#include "render/QXShaderLibrary.h"
#include "render/shaders/MeshStages.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/SurfaceBlocks.h"
#include "render/shaders/VertexBlocks.h"

namespace {

// The tens digit of the mesh groups.
enum MeshEffect { EFFECT_NONE = 0, EFFECT_GRAY = 2, EFFECT_FLOW = 3, EFFECT_FLOW_OWN_UV = 4, EFFECT_PATCH = 5 };

constexpr int kUVAnimation = 2;
constexpr int kGlow = 4;

// A mesh of the first groups: units +1 skinned (by putSkinnedPair), +2 uv
// animation, +4 rim glow; the tens digit picks the effect.
void meshProgram(ProgramComposer& program, bool skinned, bool lit, int effect, int units)
{
    const bool ownFlowUV = effect == EFFECT_FLOW_OWN_UV;
    const bool flow = effect == EFFECT_FLOW || ownFlowUV;
    MeshVertexStage stage;
    stage.skinned = skinned;
    stage.uvType = ownFlowUV ? "vec4" : "vec2";
    stage.normal = lit || (units & kGlow);
    meshVertexStage(program, stage);

    PixelBlocks::start(program, stage.uvType, ownFlowUV ? "vUV.xy" : "vUV");
    if (ownFlowUV)
        program.flowUV = "vUV.zw";
    if (units & kUVAnimation)
        PixelBlocks::uvAnimation(program);
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    if (flow)
        SurfaceBlocks::flowFetch(program, 1, 2);
    if (effect == EFFECT_PATCH)
        SurfaceBlocks::patchRamp(program, 1);
    PixelBlocks::diffuse(program);
    if (lit) {
        PixelBlocks::directionalLight(program);
        PixelBlocks::applyLight(program);
    }
    if (effect == EFFECT_GRAY)
        SurfaceBlocks::meshGray(program);
    if (flow)
        SurfaceBlocks::flowAdd(program);
    if (units & kGlow)
        SurfaceBlocks::rimGlow(program);
    if (effect == EFFECT_PATCH)
        SurfaceBlocks::patchMix(program);
    PixelBlocks::additiveColour(program);
    PixelBlocks::finish(program);
}

// The pixel stage of the passes that only cut the model's outline out of
// its texture: base, alpha test, the optional patch clip, the draw's colour.
void outlinePixels(ProgramComposer& program, bool patch)
{
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    if (patch)
        SurfaceBlocks::patchClip(program, 1);
    program.ps.line("c = " + program.pixelTint() + ";");
    PixelBlocks::finish(program);
}

// 400-403: an overlay shown where the model's own height is at most
// `colortest`.w; the height travels as the third uv component.
void heightFlowProgram(ProgramComposer& program, bool skinned, bool glow)
{
    MeshVertexStage stage;
    stage.skinned = skinned;
    stage.normal = glow;
    meshVertexStage(program, stage);
    program.vs.declare("out vec3 vHeightUV;").line("vHeightUV = vec3(POSITION1, POSITION0.z);");
    program.ps.declare("in vec3 vHeightUV;");

    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    PixelBlocks::diffuse(program);
    const std::string overlay = program.sampler(1);
    program.ps.declare("uniform vec4 flowTime;").declare("uniform vec4 colortest;");
    program.ps.line("vec4 o = texture(" + overlay + ", uv + flowTime.xy);");
    program.ps.line("c.rgb += o.rgb * step(vHeightUV.z, colortest.w);");
    if (glow)
        SurfaceBlocks::rimGlow(program);
    PixelBlocks::additiveColour(program);
    PixelBlocks::finish(program);
}

// 410-413: the glow layer: the draw's colour tinted by `glowColor`, its alpha
// strongest where the normal is edge-on to `glowDir`.
void glowProgram(ProgramComposer& program, bool skinned, bool patch)
{
    MeshVertexStage stage;
    stage.skinned = skinned;
    stage.normal = true;
    meshVertexStage(program, stage);

    ShaderComposer& ps = program.ps;
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    if (patch)
        SurfaceBlocks::patchClip(program, 1);
    const std::string tint = program.pixelTint();
    ps.declare("in vec3 vNormal;");
    ps.declare("uniform vec4 glowDir;").declare("uniform vec4 glowColor;");
    ps.line("c = " + tint + ";");
    ps.line("float g = pow(abs(1.0 - abs(dot(vNormal, glowDir.xyz))), glowColor.w);");
    ps.line("c.rgb *= glowColor.rgb;");
    ps.line("c.a *= g;");
    PixelBlocks::finish(program);
}

// 420-423: the model slid along `lightDir` onto the ground plane z = 0.
void lightProjectProgram(ProgramComposer& program, bool skinned, bool patch)
{
    ShaderComposer& vs = program.vs;
    VertexBlocks::modelPosition(program);
    if (skinned)
        VertexBlocks::skinFourBones(program, false);
    vs.declare("uniform mat4 worldMatrix;").declare("uniform vec4 lightDir;").declare("uniform mat4 viewProjMatrix;");
    vs.line("vec4 ground = " + program.position + " * worldMatrix;");
    vs.line("ground.xyz -= (ground.z / lightDir.z) * lightDir.xyz;");
    vs.line("gl_Position = ground * viewProjMatrix;");
    VertexBlocks::diffuse(program, -1, false);
    VertexBlocks::passUV(program, "vec2");
    outlinePixels(program, patch);
}

// 430-433: the model pushed out along its normals by `edgeSize`, before
// skinning.
void edgeProgram(ProgramComposer& program, bool skinned, bool patch)
{
    ShaderComposer& vs = program.vs;
    VertexBlocks::modelPosition(program);
    vs.input(2, "vec3").declare("uniform vec4 edgeSize;");
    vs.line("p.xyz += POSITION2 * edgeSize.xyz;");
    if (skinned)
        VertexBlocks::skinFourBones(program, false);
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, -1, false);
    VertexBlocks::passUV(program, "vec2");
    outlinePixels(program, patch);
}

// 1400-1403: the shadow map's depth, spread over four channels by the
// thresholds in `colortest`.y and `shadowMaps`.xy, within the square of
// half-size `shadowMaps`.w.
void shadowMapProgram(ProgramComposer& program, bool skinned, bool patch)
{
    MeshVertexStage stage;
    stage.skinned = skinned;
    stage.clipCopy = true;
    meshVertexStage(program, stage);

    ShaderComposer& ps = program.ps;
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    if (patch)
        SurfaceBlocks::patchClip(program, 1);
    ps.declare("in vec4 vClip;").declare("uniform vec4 shadowMaps;").declare("uniform vec4 colortest;");
    ps.line("vec3 sp = vClip.xyz / vClip.w;");
    ps.line("if (sp.x + shadowMaps.w < 0.0 || sp.y + shadowMaps.w < 0.0) discard;");
    ps.line("if (shadowMaps.w - sp.x < 0.0 || shadowMaps.w - sp.y < 0.0) discard;");
    ps.line("float z = (sp.z + colortest.w) * shadowMaps.z;");
    ps.line("c.r = step(colortest.y, z);");
    ps.line("c.g = step(shadowMaps.x, z);");
    ps.line("c.b = step(shadowMaps.y, z);");
    ps.line("c.a = clamp(z - c.r - c.g - c.b, 0.0, 1.0);");
    PixelBlocks::finish(program);
}

// 1410-1413: the distance from the camera, between `depthParams`.x and .y.
void distanceProgram(ProgramComposer& program, bool skinned, bool patch)
{
    MeshVertexStage stage;
    stage.skinned = skinned;
    stage.worldPosition = true;
    meshVertexStage(program, stage);

    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    if (patch)
        SurfaceBlocks::patchClip(program, 1);
    PixelBlocks::distanceDepth(program);
    PixelBlocks::finish(program);
}

}  // namespace

void fillMeshPrograms(ProgramSources& sources)
{
    const int effects[] = {EFFECT_NONE, EFFECT_GRAY, EFFECT_FLOW, EFFECT_FLOW_OWN_UV, EFFECT_PATCH};
    for (int lit = 0; lit <= 1; ++lit)
        for (int effect : effects)
            for (int units = 0; units < 8; units += 2)
                putSkinnedPair(sources, lit * 100 + effect * 10 + units,
                               [lit, effect, units](ProgramComposer& program, bool skinned) {
                                   meshProgram(program, skinned, lit != 0, effect, units);
                               });

    for (int variant = 0; variant <= 2; variant += 2) {
        const bool second = variant != 0;
        putSkinnedPair(sources, 400 + variant, [second](ProgramComposer& program, bool skinned) {
            heightFlowProgram(program, skinned, second);
        });
        putSkinnedPair(sources, 410 + variant,
                       [second](ProgramComposer& program, bool skinned) { glowProgram(program, skinned, second); });
        putSkinnedPair(sources, 420 + variant, [second](ProgramComposer& program, bool skinned) {
            lightProjectProgram(program, skinned, second);
        });
        putSkinnedPair(sources, 430 + variant,
                       [second](ProgramComposer& program, bool skinned) { edgeProgram(program, skinned, second); });
        putSkinnedPair(sources, 1400 + variant, [second](ProgramComposer& program, bool skinned) {
            shadowMapProgram(program, skinned, second);
        });
        putSkinnedPair(sources, 1410 + variant,
                       [second](ProgramComposer& program, bool skinned) { distanceProgram(program, skinned, second); });
    }
}
