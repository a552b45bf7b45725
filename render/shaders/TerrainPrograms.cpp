// Terrain: up to four layer textures mixed by a blend map, lit by the
// directional light and the vertex colours or by a shade map, in the six
// environments, with and without the shadow map; and the terrain's depth
// writer. Terrain is placed in world space already: its normal is used as
// it stands.
#include <string>

#include "render/QXShaderLibrary.h"
#include "render/shaders/MeshStages.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/VertexBlocks.h"

namespace {

struct TerrainFamily {
    int base;
    // Lit by the shade map on sampler 5 instead of the light and the second
    // colour; its layers tile by 4 instead of `lightDir`.w.
    bool shaded;
    // The sampler of the shadow map, none when below 0.
    int shadowSampler;
};

// P0 position, P1 uv, P2 colour, P3 normal, and P4 the second colour where
// the directional light is used.
void terrainVertexStage(ProgramComposer& program, bool secondColour, int environment, bool shadowed)
{
    VertexBlocks::modelPosition(program);
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, 2, false);
    VertexBlocks::passUV(program, "vec2");
    VertexBlocks::passNormal(program, 3);
    if (secondColour)
        VertexBlocks::passInput(program, 4, "vec4", "vColor2");
    if (environment != 0)
        VertexBlocks::worldPosition(program);
    if (shadowed)
        VertexBlocks::shadowPosition(program);
}

// The layers mixed by the blend map B: each further layer replaces the mix
// where B's next channel is low; B.a darkens the mix, or stands alone
// without layers (white in the shadowed family lit by the light).
void layers(ProgramComposer& program, const TerrainFamily& family, int count)
{
    ShaderComposer& ps = program.ps;
    // The shadowed family lit by the directional light leaves B.a out.
    const bool withoutBlendAlpha = !family.shaded && family.shadowSampler >= 0;
    ps.line("vec4 B = texture(" + program.sampler(0) + ", uv);");
    if (count == 0) {
        ps.line(withoutBlendAlpha ? "c = vec4(1.0);" : "c = vec4(vec3(B.a), 1.0);");
        return;
    }
    if (family.shaded) {
        ps.line("vec2 lu = uv * 4.0;");
    } else {
        ps.declare("uniform vec4 lightDir;").line("vec2 lu = uv * lightDir.w;");
    }
    const char* channels[4] = {"", "B.r", "B.g", "B.b"};
    for (int layer = 1; layer <= count; ++layer) {
        const std::string fetch = "texture(" + program.sampler(layer) + ", lu).rgb";
        if (layer == 1)
            ps.line("c.rgb = " + fetch + ";");
        else
            ps.line("c.rgb = c.rgb * " + std::string(channels[layer - 1]) + " + " + fetch + " * (1.0 - " +
                    channels[layer - 1] + ");");
    }
    if (!withoutBlendAlpha)
        ps.line("c.rgb *= B.a;");
    ps.line("c.a = 1.0;");
}

void terrainProgram(ProgramComposer& program, const TerrainFamily& family, int environment, int count)
{
    const bool shadowed = family.shadowSampler >= 0;
    terrainVertexStage(program, !family.shaded, environment, shadowed);

    ShaderComposer& ps = program.ps;
    PixelBlocks::start(program, "vec2", "vUV");
    layers(program, family, count);
    const std::string tint = program.pixelTint();
    ps.declare("uniform vec4 lightDiffuse;").declare("uniform vec4 lightAmbient;");
    if (family.shaded) {
        ps.line("vec4 L = texture(" + program.sampler(5) + ", uv) * lightDiffuse + lightAmbient + " + tint + ";");
    } else {
        ps.declare("in vec3 vNormal;").declare("in vec4 vColor2;").declare("uniform vec4 lightDir;");
        ps.line("vec4 L = (clamp(dot(vNormal, lightDir.xyz), 0.0, 1.0) * lightDiffuse + lightAmbient) * " + tint +
                " + vColor2;");
    }
    environmentFactors(program, environment);
    PixelBlocks::applyLight(program);
    if (shadowed)
        PixelBlocks::shadowReceiving(program, family.shadowSampler);
    environmentApply(program, environment);
    PixelBlocks::finish(program);
}

// 1005: the distance from the camera, without a texture.
void terrainDepthProgram(ProgramComposer& program)
{
    VertexBlocks::modelPosition(program);
    VertexBlocks::transform(program);
    VertexBlocks::worldPosition(program);
    program.ps.line("vec4 c;");
    PixelBlocks::distanceDepth(program);
    PixelBlocks::finish(program);
}

}  // namespace

void fillTerrainPrograms(ProgramSources& sources)
{
    const TerrainFamily families[4] = {
        {1000, false, -1},
        {1100, true, -1},
        {1700, false, 5},
        {1800, true, 6},
    };
    // Tens: the environment row; units: the number of layers.
    for (const TerrainFamily& family : families)
        for (int row = 0; row <= 5; ++row)
            for (int count = 0; count <= 4; ++count) {
                ProgramComposer program;
                terrainProgram(program, family, environmentRow(row), count);
                putProgram(sources, family.base + row * 10 + count, program);
            }
    ProgramComposer depth;
    terrainDepthProgram(depth);
    putProgram(sources, 1005, depth);
}
