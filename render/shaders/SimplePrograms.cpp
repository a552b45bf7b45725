// Simple vertex-coloured geometry: the colour times the draw's colour, with
// optional four-bone skinning, uv animation, the patch dissolve and the
// white-blend colour test; the morphing strips whose height comes from
// `declPos`; and the one-bone variants whose bone rides in the uv.
#include "render/QXShaderLibrary.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/SurfaceBlocks.h"
#include "render/shaders/VertexBlocks.h"

namespace {

struct SimpleFeatures {
    bool uvAnimation = false;
    bool patch = false;
    bool colourTest = false;
};

// Pixel: [patch clip and ramp], [uv animation], base x diffuse, [patch mix],
// [colour test].
void simplePixels(ProgramComposer& program, const char* uvType, const char* uvExpression,
                  const SimpleFeatures& features)
{
    PixelBlocks::start(program, uvType, uvExpression);
    if (features.patch)
        SurfaceBlocks::patchRamp(program, 1);
    if (features.uvAnimation)
        PixelBlocks::uvAnimation(program);
    PixelBlocks::base(program);
    PixelBlocks::diffuse(program);
    if (features.patch)
        SurfaceBlocks::patchMix(program);
    if (features.colourTest)
        PixelBlocks::colourTest(program);
    PixelBlocks::finish(program);
}

// Inputs P0 position, P1 uv, P2 colour; the colour travels as a colour
// interpolator would, clamped.
void simpleProgram(ProgramComposer& program, bool skinned, const SimpleFeatures& features)
{
    program.vs.input(0, "vec3").input(1, "vec2").input(2, "vec4");
    VertexBlocks::modelPosition(program);
    if (skinned)
        VertexBlocks::skinFourBones(program, false);
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, 2, true);
    VertexBlocks::passUV(program, "vec2");
    simplePixels(program, "vec2", "vUV", features);
}

// 330-335: placed through the world, with the height of the `declPos` entry
// that P1.z names; the colour is not clamped.
void morphProgram(ProgramComposer& program, const SimpleFeatures& features)
{
    ShaderComposer& vs = program.vs;
    VertexBlocks::modelPosition(program);
    vs.input(1, "vec3").declare("uniform mat4 worldMatrix;").declare("uniform vec4 declPos[96];");
    vs.declare("uniform mat4 viewProjMatrix;");
    vs.line("vec4 placed = p * worldMatrix;");
    vs.line("placed.z = declPos[int(POSITION1.z)].z;");
    vs.line("gl_Position = placed * viewProjMatrix;");
    VertexBlocks::diffuse(program, 2, false);
    VertexBlocks::passUV(program, "vec3");
    simplePixels(program, "vec3", "vUV.xy", features);
}

// 360-365: one bone, whose first row is P1.z.
void oneBoneProgram(ProgramComposer& program, const SimpleFeatures& features)
{
    VertexBlocks::modelPosition(program);
    VertexBlocks::skinOneBone(program);
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, 2, true);
    VertexBlocks::passUV(program, "vec3");
    simplePixels(program, "vec3", "vUV.xy", features);
}

}  // namespace

void fillSimplePrograms(ProgramSources& sources)
{
    // Tens 1 plain, 2 colour test, 4 patch, 5 patch and colour test; units
    // +1 skinned, +2 uv animation.
    for (int tens : {1, 2, 4, 5})
        for (int uvAnimation = 0; uvAnimation <= 1; ++uvAnimation) {
            SimpleFeatures features;
            features.uvAnimation = uvAnimation != 0;
            features.patch = tens >= 4;
            features.colourTest = tens == 2 || tens == 5;
            putSkinnedPair(
                sources, 300 + tens * 10 + uvAnimation * 2,
                [features](ProgramComposer& program, bool skinned) { simpleProgram(program, skinned, features); });
        }
    // The morph and one-bone ids: units +1 uv animation, +4 colour test.
    for (int units : {0, 1, 4, 5}) {
        SimpleFeatures features;
        features.uvAnimation = (units & 1) != 0;
        features.colourTest = (units & 4) != 0;
        ProgramComposer morph;
        morphProgram(morph, features);
        putProgram(sources, 330 + units, morph);
        ProgramComposer oneBone;
        oneBoneProgram(oneBone, features);
        putProgram(sources, 360 + units, oneBone);
    }
}
