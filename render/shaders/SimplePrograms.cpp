// Simple vertex-coloured geometry: the colour times the draw's colour, with
// optional four-bone skinning, uv animation and the white-blend colour test.
#include "render/QXShaderLibrary.h"
#include "render/shaders/ShaderComposer.h"

namespace {

std::string vertexText(bool skinned)
{
    ShaderComposer vs;
    vs.input(0, "vec3").input(1, "vec2").input(2, "vec4");
    if (skinned)
        vs.input(4, "vec4").input(5, "vec4").declare("uniform vec4 boneMatrices[96];");
    vs.declare("uniform mat4 mvpMatrix;").declare("uniform vec4 acolor;");
    vs.declare("out vec4 vDiffuse;").declare("out vec2 vUV;");
    vs.line("vec4 p = vec4(POSITION0, 1.0);");
    if (skinned) {
        // Each index is the first of the bone's three rows; the weights are
        // not normalised, so w keeps their sum.
        vs.line("ivec4 i = ivec4(POSITION4);").line("vec4 w = POSITION5;");
        vs.line("vec4 bonepos = vec4(0.0);");
        vs.line("for (int k = 0; k < 4; ++k) {");
        vs.line("  bonepos.x += dot(p, boneMatrices[i[k]]) * w[k];");
        vs.line("  bonepos.y += dot(p, boneMatrices[i[k] + 1]) * w[k];");
        vs.line("  bonepos.z += dot(p, boneMatrices[i[k] + 2]) * w[k];");
        vs.line("}");
        vs.line("bonepos.w = w.x + w.y + w.z + w.w;");
        vs.line("gl_Position = bonepos * mvpMatrix;");
    } else {
        vs.line("gl_Position = p * mvpMatrix;");
    }
    vs.line("vDiffuse = clamp(POSITION2 * acolor, 0.0, 1.0);");
    vs.line("vUV = POSITION1;");
    return vs.text();
}

std::string pixelText(bool uvAnimation, bool colourTest)
{
    ShaderComposer ps;
    ps.declare("in vec4 vDiffuse;").declare("in vec2 vUV;").declare("uniform sampler2D texture0;");
    ps.line("vec2 uv = vUV;");
    if (uvAnimation) {
        ps.declare("uniform vec4 uvanim;");
        ps.line("uv = vec2((uv.x + uvanim.x - 0.5) * uvanim.z + 0.5, (uv.y + uvanim.y - 0.5) * uvanim.w + 0.5);");
    }
    ps.line("vec4 c = texture(texture0, uv) * vDiffuse;");
    if (colourTest) {
        ps.declare("uniform vec4 colortest;");
        ps.line("c.rgb = 1.0 - (1.0 - c.rgb) * c.a;");
        ps.line("c.a = step(c.a, colortest.w);");
    }
    ps.line("COLOR0 = c;");
    return ps.text();
}

}  // namespace

void fillSimplePrograms(ProgramSources& sources)
{
    for (int tens = 1; tens <= 2; ++tens)
        for (int units = 0; units <= 3; ++units) {
            bool skinned = units & 1;
            bool uvAnimation = units & 2;
            sources[300 + tens * 10 + units] =
                std::make_pair(vertexText(skinned), pixelText(uvAnimation, tens == 2));
        }
}
