// Simple vertex-coloured geometry: the colour times the draw's colour, with
// optional four-bone skinning, uv animation and the white-blend colour test.
#include "render/QXShaderLibrary.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/VertexBlocks.h"

namespace {

// Inputs P0 position, P1 uv, P2 colour; the colour travels as a colour
// interpolator would, clamped.
void simpleProgram(ProgramComposer& program, bool skinned, bool uvAnimation, bool colourTest)
{
    program.vs.input(0, "vec3").input(1, "vec2").input(2, "vec4");
    VertexBlocks::modelPosition(program);
    if (skinned)
        VertexBlocks::skinFourBones(program, false);
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, 2, true);
    VertexBlocks::passUV(program, "vec2");

    PixelBlocks::start(program, "vec2", "vUV");
    if (uvAnimation)
        PixelBlocks::uvAnimation(program);
    PixelBlocks::base(program);
    PixelBlocks::diffuse(program);
    if (colourTest)
        PixelBlocks::colourTest(program);
    PixelBlocks::finish(program);
}

}  // namespace

void fillSimplePrograms(ProgramSources& sources)
{
    for (int tens = 1; tens <= 2; ++tens)
        for (int uvAnimation = 0; uvAnimation <= 1; ++uvAnimation)
            putSkinnedPair(sources, 300 + tens * 10 + uvAnimation * 2,
                           [tens, uvAnimation](ProgramComposer& program, bool skinned) {
                               simpleProgram(program, skinned, uvAnimation != 0, tens == 2);
                           });
}
