// Foliage: quads swaying in the wind, lit from above with their vertex
// colours, in the environments of the mesh families, with and without the
// shadow map; odd ids add the displacement of a feedback slot.
#include "render/QXShaderLibrary.h"
#include "render/shaders/MeshStages.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/SurfaceBlocks.h"
#include "render/shaders/VertexBlocks.h"

namespace {

// P0 position, P1 uv, P2 colour, P3 sway direction (z: the feedback slot).
void foliageProgram(ProgramComposer& program, bool feedback, int environment, bool shadowed)
{
    ShaderComposer& vs = program.vs;
    VertexBlocks::modelPosition(program);
    vs.input(3, "vec3").declare("uniform vec4 timeParams;");
    vs.line("p.xy += POSITION3.xy * timeParams.y;");
    if (feedback)
        vs.declare("uniform vec4 feedbacks[96];").line("p.xyz += feedbacks[int(POSITION3.z)].xyz;");
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, -1, false);
    VertexBlocks::passUV(program, "vec2");
    VertexBlocks::passInput(program, 2, "vec4", "vColor");
    if (environment != 0)
        VertexBlocks::worldPosition(program);
    if (shadowed)
        VertexBlocks::shadowPosition(program);

    ShaderComposer& ps = program.ps;
    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    // The normal is taken as straight up.
    ps.declare("uniform vec4 lightDir;").declare("uniform vec4 lightDiffuse;").declare("uniform vec4 lightAmbient;");
    ps.line("vec4 L = clamp(lightDir.z, 0.0, 1.0) * lightDiffuse + lightAmbient;");
    SurfaceBlocks::vertexColourLight(program);
    environmentFactors(program, environment);
    PixelBlocks::diffuse(program);
    PixelBlocks::applyLight(program);
    if (shadowed)
        PixelBlocks::shadowReceiving(program, 1);
    environmentApply(program, environment);
    PixelBlocks::finish(program);
}

void putFoliage(ProgramSources& sources, int id, int environment, bool shadowed)
{
    for (int feedback = 0; feedback <= 1; ++feedback) {
        ProgramComposer program;
        foliageProgram(program, feedback != 0, environment, shadowed);
        putProgram(sources, id + feedback, program);
    }
}

}  // namespace

void fillFoliagePrograms(ProgramSources& sources)
{
    for (int shadowed = 0; shadowed <= 1; ++shadowed) {
        // 1300 and 1320 without an environment, then the mesh families'
        // environment digits from 1310 and 1330.
        putFoliage(sources, shadowed ? 1320 : 1300, 0, shadowed != 0);
        for (int digit = 0; digit < 5; ++digit)
            putFoliage(sources, (shadowed ? 1330 : 1310) + digit * 2, meshEnvironment(digit), shadowed != 0);
    }
}
