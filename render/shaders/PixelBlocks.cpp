/*
 * Each function appends GLSL text to the pixel stage, so the order of the C++ calls is the order
 * in which the shader runs. The blocks communicate through shader locals: start declares uv and c,
 * later blocks rewrite them, and finish writes c out. L, fogF and vfogF exist only once their own
 * block has run, so a block that reads one must follow it. Blocks that declare a local can appear
 * once per program, since a second declaration would not compile.
 */
#include "render/shaders/PixelBlocks.h"

#include <string>

#include "render/shaders/ProgramComposer.h"

namespace PixelBlocks {

void start(ProgramComposer& program, const char* uvType, const char* uvExpression)
{
    program.ps.declare(std::string("in ") + uvType + " vUV;");
    program.ps.line(std::string("vec2 uv = ") + uvExpression + ";").line("vec4 c;");
    // Both keep the untouched expression, so blocks that read them are unaffected by later changes
    // to uv.
    program.rawUV = uvExpression;
    program.flowUV = uvExpression;
}

void finish(ProgramComposer& program)
{
    program.ps.line("COLOR0 = c;");
}

void base(ProgramComposer& program)
{
    program.ps.line("c = texture(" + program.sampler(0) + ", uv);");
}

void uvAnimation(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 uvanim;");
    // The centre stays fixed under scaling: with no offset and a scale of 2, 0.75 becomes 0.25 * 2
    // + 0.5 = 1.0 and 0.5 stays 0.5.
    program.ps.line("uv = vec2((uv.x + uvanim.x - 0.5) * uvanim.z + 0.5, (uv.y + uvanim.y - 0.5) * uvanim.w + 0.5);");
}

void uvRectangle(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 uvanim;");
    // With scale 0.25 and offset 0.5, the range 0 to 1 lands on 0.5 to 0.75.
    program.ps.line("uv = vec2(uv.x * uvanim.z + uvanim.x, uv.y * uvanim.w + uvanim.y);");
}

void uvScroll(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 flowTime;").line("uv += flowTime.xy;");
}

void alphaTest(ProgramComposer& program)
{
    // A texel of exactly one half stays. The opaque-texture variant leaves
    // the test out: over a texture whose every texel has full alpha it never
    // discards, and a pixel stage that may discard costs a software
    // rasteriser on every fragment.
    program.ps.line("#ifndef " + std::string(kOpaqueTextureSwitch));
    program.ps.line("if (c.a < 0.5) discard;");
    program.ps.line("#endif");
}

void diffuse(ProgramComposer& program)
{
    program.ps.line("c *= " + program.pixelTint() + ";");
}

void additiveColour(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 addcolor;").line("c.rgb += addcolor.rgb;");
}

void gray2D(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 grayParams;").line("c.rgb = vec3(dot(c.rgb, grayParams.xyz));");
}

void colourTest(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 colortest;");
    // Must run before the next line replaces alpha. A channel of 0.2 at alpha 0.5 gives 1 - 0.8 *
    // 0.5 = 0.6; at alpha 0 it is white.
    program.ps.line("c.rgb = 1.0 - (1.0 - c.rgb) * c.a;");
    program.ps.line("c.a = step(c.a, colortest.w);");
}

void directionalLight(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("in vec3 vNormal;").declare("uniform vec4 lightDir;");
    ps.declare("uniform vec4 lightDiffuse;").declare("uniform vec4 lightAmbient;");
    // Declares L, so this precedes lamp and applyLight. Normals facing away clamp to 0 and keep
    // only the ambient part.
    ps.line("vec4 L = clamp(dot(vNormal, lightDir.xyz), 0.0, 1.0) * lightDiffuse + lightAmbient;");
}

void lamp(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("in vec4 vWorldPos;").declare("uniform vec4 lampPos;").declare("uniform vec4 lampColor;");
    // Adds to an existing L. At distance 5 with range 20 the lamp contributes 1 - 0.25 = 0.75 of
    // its colour.
    ps.line("L.rgb += lampColor.rgb * (1.0 - clamp(distance(lampPos.xyz, vWorldPos.xyz) / lampPos.w, 0.0, 1.0));");
}

void applyLight(ProgramComposer& program)
{
    program.ps.line("c.rgb *= L.rgb;");
}

void fogFactor(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("in vec4 vWorldPos;").declare("uniform vec4 cameraPos;").declare("uniform vec4 fogParams;");
    // With start 100 and range 50, a distance of 125 gives 0.5; anything nearer than 100 gives 0.
    ps.line("float fogF = clamp((distance(cameraPos.xyz, vWorldPos.xyz) - fogParams.x) / fogParams.z, 0.0, 1.0);");
}

void applyFog(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 fogColor;").line("c.rgb = c.rgb * (1.0 - fogF) + fogColor.rgb * fogF;");
}

void verticalFogFactor(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("in vec4 vWorldPos;").declare("uniform vec4 vfogParams;");
    // Grows downwards: with y 10 and z 4, a height of 8 gives 0.5, and heights above 10 give 0.
    ps.line("float vfogF = clamp((vfogParams.y - vWorldPos.z) / vfogParams.z, 0.0, 1.0);");
}

void applyVerticalFog(ProgramComposer& program)
{
    program.ps.declare("uniform vec4 vfogColor;").line("c.rgb = c.rgb * (1.0 - vfogF) + vfogColor.rgb * vfogF;");
}

void distanceDepth(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("in vec4 vWorldPos;").declare("uniform vec4 cameraPos;").declare("uniform vec4 depthParams;");
    // Replaces all of c, alpha included, so earlier colour work is lost.
    ps.line("c = vec4(clamp((distance(cameraPos.xyz, vWorldPos.xyz) - depthParams.x) / depthParams.z, 0.0, 1.0));");
}

void shadowReceiving(ProgramComposer& program, int sampler)
{
    ShaderComposer& ps = program.ps;
    const std::string map = program.sampler(sampler);
    ps.declare("in vec4 vShadowPos;").declare("uniform vec4 shadowParams;").declare("uniform vec4 shadowColor;");
    // Clip space to the map's uv, whose top row is v = 0.
    ps.line("vec3 sp = vShadowPos.xyz / vShadowPos.w;");
    // After the divide by w, x and y run from -1 to 1 inside the map; this brings them to 0 to 1.
    ps.line("sp.xy = sp.xy * 0.5 + 0.5;");
    ps.line("sp.y = 1.0 - sp.y;");
    ps.line("float lit = 0.0;");
    ps.line("vec4 s;");
    const char* offsets[] = {"vec2(0.0)", "vec2(shadowParams.x, 0.0)", "vec2(-shadowParams.x, 0.0)",
                             "vec2(0.0, shadowParams.y)", "vec2(0.0, -shadowParams.y)"};
    // The writer spread the depth over the four channels; w scales it back.
    for (const char* offset : offsets) {
        ps.line("s = texture(" + map + ", sp.xy + " + offset + ");");
        // step gives 1 when the stored depth is at least sp.z, so equal depths count as lit.
        ps.line("lit += step(sp.z, (s.r + s.g + s.b + s.a) * shadowParams.w);");
    }
    // Turns the count of lit taps into a share: with z at 0.2, three lit taps give 0.6.
    ps.line("lit *= shadowParams.z;");
    // A share of 1 leaves c unchanged and 0 multiplies it by the shadow colour. At 0.6 with a
    // shadow channel of 0.5, the factor is 0.5 * 0.4 + 0.6 = 0.8.
    ps.line("c.rgb *= shadowColor.rgb * (1.0 - lit) + lit;");
}

}  // namespace PixelBlocks
