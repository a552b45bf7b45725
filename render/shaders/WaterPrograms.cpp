// Water: a normal map moved by the warp noise, lit in world space with the
// vertex colours, optionally specular and optionally mixed with the
// reflection map read at the pixel's place on screen.
#include <string>

#include "render/QXShaderLibrary.h"
#include "render/shaders/MeshStages.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/SurfaceBlocks.h"
#include "render/shaders/VertexBlocks.h"

namespace {

// Samplers: 0 the normal map, 1 the warp noise, 4 the reflection.
void waterProgram(ProgramComposer& program, int environment, bool reflection, bool specular)
{
    VertexBlocks::modelPosition(program);
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, -1, false);
    VertexBlocks::passUV(program, "vec2");
    VertexBlocks::passInput(program, 2, "vec4", "vColor");
    VertexBlocks::worldPosition(program);
    if (reflection)
        VertexBlocks::clipCopy(program);

    ShaderComposer& ps = program.ps;
    PixelBlocks::start(program, "vec2", "vUV");
    const std::string normals = program.sampler(0);
    const std::string noise = program.sampler(1);
    ps.declare("uniform vec4 warpParams;").declare("in vec4 vColor;");
    const std::string tint = program.pixelTint();
    ps.line("vec2 o = (texture(" + noise + ", uv + warpParams.zw).xy - 0.5) * warpParams.x;");
    ps.line("vec3 n = normalize((texture(" + normals + ", uv + o).xyz - 0.5) * 2.0);");
    ps.declare("uniform vec4 lightDir;").declare("uniform vec4 lightDiffuse;").declare("uniform vec4 lightAmbient;");
    ps.line("vec4 L = clamp(dot(n, lightDir.xyz), 0.0, 1.0) * lightDiffuse + lightAmbient;");
    SurfaceBlocks::vertexColourLight(program);
    if (specular)
        SurfaceBlocks::worldSpecular(program);
    environmentFactors(program, environment);
    if (reflection) {
        const std::string mirror = program.sampler(4);
        ps.declare("in vec4 vClip;");
        ps.line("vec3 rp = vClip.xyz / vClip.w;");
        ps.line("rp.xy = rp.xy * 0.5 + 0.5;");
        ps.line("vec4 rf = texture(" + mirror + ", rp.xy + o);");
        ps.line("rf.a *= 0.8;");
        ps.line("c.rgb = (rf.rgb * rf.a + " + tint + ".rgb * (1.0 - rf.a)) * L.rgb;");
    } else {
        ps.line("c.rgb = " + tint + ".rgb * L.rgb;");
    }
    ps.line("c.a = " + tint + ".a * vColor.a;");
    if (specular)
        SurfaceBlocks::addSpecular(program, false);
    environmentApply(program, environment);
    PixelBlocks::finish(program);
}

void putWater(ProgramSources& sources, int id, int environment, bool reflection, bool specular)
{
    ProgramComposer program;
    waterProgram(program, environment, reflection, specular);
    putProgram(sources, id, program);
}

}  // namespace

void fillWaterPrograms(ProgramSources& sources)
{
    // The first row: 1200 reflects, 1201 and 1202 are specular without and
    // with the reflection. The plain program has no id of its own.
    putWater(sources, 1200, 0, true, false);
    putWater(sources, 1201, 0, false, true);
    putWater(sources, 1202, 0, true, true);
    // Then the environment rows, units +1 reflection, +2 specular.
    for (int row = 1; row <= 5; ++row)
        for (int units = 0; units < 4; ++units)
            putWater(sources, 1200 + row * 10 + units, environmentRow(row), (units & 1) != 0, (units & 2) != 0);
}
