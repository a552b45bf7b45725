/*
 * Appends GLSL text to the pixel stage of a ProgramComposer, one effect or lighting term per call.
 * The blocks communicate through shader locals: normalMap leaves nT and the frame for the tangent
 * blocks, the specular blocks leave spec for addSpecular, flowFetch leaves its texels for flowAdd,
 * and patchRamp leaves q for patchMix. Call order is therefore statement order in the shader.
 * Nothing here checks it, so a block called too early yields GLSL that uses an undeclared name.
 */
#include "render/shaders/SurfaceBlocks.h"

#include <string>

#include "render/shaders/ProgramComposer.h"

namespace SurfaceBlocks {

namespace {

// A world direction in the tangent frame that normalMap sets up.
std::string inTangentSpace(const std::string& v)
{
    // Each component is the projection on one axis, so with perpendicular unit axes a direction
    // equal to frameN becomes (0, 0, 1). The text of v is pasted three times and must be a vec3
    // expression.
    return "vec3(dot(frameT, " + v + "), dot(frameB, " + v + "), dot(frameN, " + v + "))";
}

void glowTerm(ProgramComposer& program, const std::string& facing)
{
    program.ps.declare("uniform vec4 glowDir;").declare("uniform vec4 glowColor;");
    // The clamp keeps the base of pow from going negative, which GLSL leaves undefined. A facing
    // of 0.5 with an exponent of 2 adds a quarter of the glow colour.
    program.ps.line("c.rgb += pow(clamp(" + facing + ", 0.0, 1.0), glowColor.w) * glowColor.rgb;");
}

}  // namespace

void meshGray(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 grayParams;").declare("uniform vec4 grayColor;");
    // The weighted sum is a single number, so the hue comes from grayColor alone; alpha is kept.
    program.ps.line("c.rgb = dot(c.rgb, grayParams.xyz) * grayColor.rgb;");
}

void rimGlow(ProgramComposer& program)
{
    program.ps.declare("in vec3 vNormal;");
    glowTerm(program, "dot(vNormal, glowDir.xyz)");
}

void flowFetch(ProgramComposer& program, int flowSampler, int maskSampler)
{
    const std::string flow = program.sampler(flowSampler);
    const std::string mask = program.sampler(maskSampler);
    program.ps.declare("uniform vec4 flowTime;");
    // Only the overlay scrolls; the mask below stays fixed on the surface.
    program.ps.line("vec4 flowF = texture(" + flow + ", " + program.flowUV + " + flowTime.xy);");
    program.ps.line("vec4 flowM = texture(" + mask + ", " + program.rawUV + ");");
}

void flowAdd(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 flowColor;").line("c.rgb += flowF.rgb * flowM.rgb * flowColor.rgb;");
}

void patchClip(ProgramComposer& program, int noiseSampler)
{
    const std::string noise = program.sampler(noiseSampler);
    program.ps.declare("uniform vec4 patchParams;");
    // Noise 0.3 against threshold 0.5 gives -0.2 and is dropped; a texel exactly at the threshold
    // stays.
    program.ps.line("float q = texture(" + noise + ", " + program.rawUV + " * patchParams.z).x - patchParams.x;");
    program.ps.line("if (q < 0.0) discard;");
}

void patchRamp(ProgramComposer& program, int noiseSampler)
{
    patchClip(program, noiseSampler);
    // Noise 0.55, threshold 0.5 and width 0.2 give q = 0.25, which patchMix turns into a quarter
    // lit colour and three quarters patchColor. The width must be above 0.
    program.ps.line("q = clamp(q / patchParams.y, 0.0, 1.0);");
}

void patchMix(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 patchColor;").line("c.rgb = c.rgb * q + patchColor.rgb * (1.0 - q);");
}

void lightMapLight(ProgramComposer& program, int sampler)
{
    const std::string map = program.sampler(sampler);
    ShaderComposer& ps = program.ps;
    ps.declare("in vec2 vLightUV;").declare("uniform vec4 lightDiffuse;").declare("uniform vec4 lightAmbient;");
    // Declares L, so it can't share a program with tangentLight.
    ps.line("vec4 L = texture(" + map + ", vLightUV) * lightDiffuse + lightAmbient;");
}

void vertexColourLight(ProgramComposer& program)
{
    program.ps.declare("in vec4 vColor;").line("L.rgb += vColor.rgb;");
}

void normalMap(ProgramComposer& program)
{
    const std::string map = program.sampler(1);
    ShaderComposer& ps = program.ps;
    ps.declare("in vec3 vNormal;").declare("in vec3 vTangent;");
    // The order of the cross product fixes which way frameB points; swapping it would flip the
    // map's green direction.
    ps.line("vec3 frameN = vNormal;").line("vec3 frameT = vTangent;").line("vec3 frameB = cross(frameN, frameT);");
    // Maps texels from 0..1 to -1..1: (0.5, 0.5, 1) becomes (0, 0, 1), the unbent surface normal.
    ps.line("vec3 nT = normalize((texture(" + map + ", uv).xyz - 0.5) * 2.0);");
}

void tangentLight(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("uniform vec4 lightDir;").declare("uniform vec4 lightDiffuse;").declare("uniform vec4 lightAmbient;");
    // Surfaces turned away clamp to 0 and keep just the ambient part.
    ps.line("vec4 L = clamp(dot(nT, " + inTangentSpace("lightDir.xyz") + "), 0.0, 1.0) * lightDiffuse + lightAmbient;");
}

void tangentSpecular(ProgramComposer& program, int maskSampler)
{
    const std::string mask = program.sampler(maskSampler);
    ShaderComposer& ps = program.ps;
    ps.declare("in vec4 vWorldPos;").declare("uniform vec4 specularDir;").declare("uniform vec4 specularColor;");
    ps.declare("uniform vec4 cameraPos;");
    ps.line("vec3 sT = " + inTangentSpace("specularDir.xyz") + ";");
    // Mirrors the light direction about the normal: nT (0, 0, 1) and sT (0.6, 0, 0.8) give r
    // (-0.6, 0, 0.8), and an eye in that direction sees the full highlight.
    ps.line("vec3 r = nT * dot(nT, sT) * 2.0 - sT;");
    ps.line("vec3 e = " + inTangentSpace("normalize(cameraPos.xyz - vWorldPos.xyz)") + ";");
    ps.line("vec3 spec = pow(clamp(dot(r, e), 0.0, 1.0), specularColor.w) * specularColor.rgb * texture(" + mask +
            ", uv).rgb;");
}

void addSpecular(ProgramComposer& program, bool shadowed)
{
    program.ps.line(shadowed ? "c.rgb += spec * lit;" : "c.rgb += spec;");
}

void tangentGlow(ProgramComposer& program)
{
    glowTerm(program, "dot(nT, " + inTangentSpace("glowDir.xyz") + ")");
}

void worldSpecular(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("in vec4 vWorldPos;").declare("uniform vec4 specularDir;").declare("uniform vec4 specularColor;");
    ps.declare("uniform vec4 cameraPos;");
    // The caller must already have declared a world-space `n`. The locals r, e and spec are also
    // those of tangentSpecular, so a program takes one or the other.
    ps.line("vec3 r = n * dot(n, specularDir.xyz) * 2.0 - specularDir.xyz;");
    ps.line("vec3 e = normalize(cameraPos.xyz - vWorldPos.xyz);");
    ps.line("vec3 spec = pow(clamp(dot(r, e), 0.0, 1.0), specularColor.w) * specularColor.rgb;");
}

}  // namespace SurfaceBlocks
