/*
 * Each function appends shader text to the pixel stage under construction, so the order of calls
 * is the order in which the GPU runs the steps. The blurs, the warps and the gaussian fetch the
 * image themselves, while the blooms and the progress gray only rework a colour that an earlier
 * block has put in `c`. The uniforms are shared by name, and one name can carry different meanings
 * in different filters.
 */
#include "render/shaders/FilterBlocks.h"

#include <string>

#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"

namespace FilterBlocks {

namespace {

// o: the displacement the warp noise gives this pixel.
void warpOffset(ProgramComposer& program)
{
    program.sampler(1);
    program.ps.declare("uniform vec4 warpParams;");
    // Noise of 0.5 means no shift; 0.75 with a warpParams.x of 0.04 shifts the lookup by 0.01.
    program.ps.line("vec2 o = (texture(texture1, uv + warpParams.zw).xy - 0.5) * warpParams.x;");
}

}  // namespace

void blur(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("uniform vec4 blurOffset;");
    PixelBlocks::base(program);
    ps.line("vec2 bo = blurOffset.xy;");
    ps.line(
        "vec3 s = texture(texture0, uv + vec2(bo.x, 0.0)).rgb"
        " + texture(texture0, uv - vec2(bo.x, 0.0)).rgb"
        " + texture(texture0, uv + vec2(0.0, bo.y)).rgb"
        " + texture(texture0, uv - vec2(0.0, bo.y)).rgb"
        " + texture(texture0, uv + bo).rgb"
        " + texture(texture0, uv - bo).rgb"
        " + texture(texture0, uv + vec2(bo.x, -bo.y)).rgb"
        " + texture(texture0, uv + vec2(-bo.x, bo.y)).rgb;");
    // The weights add up to 1 (0.2 + 8 * 0.1), so an evenly coloured area keeps its brightness.
    ps.line("c.rgb = 0.2 * c.rgb + 0.1 * s;");
}

void warpBehind(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    warpOffset(program);
    PixelBlocks::base(program);
    ps.line("vec4 w = texture(texture0, uv + o);");
    // k is 1 from an alpha of 0.01 upwards. Only the colour is replaced below that; the pixel
    // keeps its own low alpha for blending.
    ps.line("float k = step(0.01, c.a);");
    ps.line("c.rgb = c.rgb * k + w.rgb * (1.0 - k);");
}

void warpAll(ProgramComposer& program)
{
    warpOffset(program);
    // Alpha is taken from the displaced point together with the colour, so the image's outline
    // moves too.
    program.ps.line("c = texture(" + program.sampler(0) + ", uv + o);");
}

void motionBlur(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("uniform vec4 motionblurOffset;").declare("uniform vec4 blurOffset;");
    PixelBlocks::base(program);
    ps.line("c.rgb *= 0.2;");
    // Here blurOffset is a fraction of the distance to the centre, not a texel step as in blur.
    // With the centre at 0.5, a pixel at 0.75 and a fraction of 0.01, the step is 0.0025 and the
    // eighth tap lands at 0.77. A pixel on the centre stays unchanged.
    ps.line("vec2 st = (uv - motionblurOffset.xy) * blurOffset.xy;");
    for (int k = 1; k <= 8; ++k)
        ps.line("c.rgb += 0.1 * texture(texture0, uv + " + std::to_string(k) + ".0 * st).rgb;");
}

void gaussian(ProgramComposer& program, bool horizontal)
{
    ShaderComposer& ps = program.ps;
    ps.declare("uniform vec4 gaussianOffset;").declare("uniform vec4 gaussianParams[2];");
    PixelBlocks::base(program);
    ps.line(horizontal ? "vec2 d = vec2(gaussianOffset.x, 0.0);" : "vec2 d = vec2(0.0, gaussianOffset.y);");
    // The eight weights fill two vec4s: the centre uses [0].x, and the pair at distance k uses
    // weights[k - 1].
    const char* weights[] = {"gaussianParams[0].y", "gaussianParams[0].z", "gaussianParams[0].w", "gaussianParams[1].x",
                             "gaussianParams[1].y", "gaussianParams[1].z", "gaussianParams[1].w"};
    // Each tap is thresholded at z over a ramp of w before it is weighed.
    const auto ramp = [](const std::string& x) {
        // With z = 0.5 and w = 0.25, a channel of 0.625 becomes 0.5, and one of 0.5 or less
        // becomes 0. w must not be 0. Both directions apply the ramp, so a second pass leaves its
        // input's 0..1 values alone only with z = 0 and w = 1.
        return "clamp((" + x + " - gaussianOffset.z) / gaussianOffset.w, 0.0, 1.0)";
    };
    ps.line("vec3 g = " + ramp("c.rgb") + " * gaussianParams[0].x;");
    for (int k = 1; k <= 7; ++k) {
        std::string offset = std::to_string(k) + ".0 * d";
        ps.line("g += (" + ramp("texture(texture0, uv + " + offset + ").rgb") + " + " +
                ramp("texture(texture0, uv - " + offset + ").rgb") + ") * " + weights[k - 1] + ";");
    }
    ps.line("c.rgb = g;");
}

void bloom(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    program.sampler(2);
    ps.declare("uniform vec4 bloomParams;").declare("uniform vec4 bloomColor;");
    ps.line("vec4 b = texture(texture2, uv / bloomParams.xy);");
    ps.line("b.rgb *= bloomColor.rgb;");
    ps.line("c.rgb *= bloomParams.z;");
    ps.line("b.rgb *= bloomParams.w;");
    // The image gives way where the bloom is strong, which limits overexposure: 0.5 under a bloom
    // of 0.5 gives 0.75, and a bloom of 1 or more replaces the image.
    ps.line("c.rgb = c.rgb * (1.0 - clamp(b.rgb, 0.0, 1.0)) + b.rgb;");
}

void depthBloom(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    program.sampler(2);
    program.sampler(3);
    ps.declare("uniform vec4 bloomParams;").declare("uniform vec4 bloomColor;").declare("uniform vec4 depthOffset;");
    ps.line("vec2 ub = uv / bloomParams.xy;");
    ps.line("vec4 b = texture(texture2, ub) * vec4(bloomColor.rgb, 1.0);");
    // Five taps are summed, so a depthOffset.z of 0.2 makes this their mean.
    ps.line(
        "float depth = (texture(texture3, ub).a"
        " + texture(texture3, ub + vec2(depthOffset.x, 0.0)).a"
        " + texture(texture3, ub - vec2(depthOffset.x, 0.0)).a"
        " + texture(texture3, ub + vec2(0.0, depthOffset.y)).a"
        " + texture(texture3, ub - vec2(0.0, depthOffset.y)).a) * depthOffset.z;");
    ps.line("c.rgb *= bloomParams.z * (1.0 - depth);");
    // At depth 0 the bloom is scaled by bloomParams.w alone, at depth 1 by 1 + 0.5 *
    // bloomParams.w, while the line above has faded the image to black.
    ps.line("b.rgb *= depth + clamp(1.5 - depth, 0.0, 1.0) * bloomParams.w;");
    ps.line("c.rgb = c.rgb * (1.0 - clamp(b.rgb, 0.0, 1.0)) + b.rgb;");
}

void progressGray(ProgramComposer& program)
{
    ShaderComposer& ps = program.ps;
    ps.declare("uniform vec4 colortest;").declare("uniform vec4 grayParams;");
    // k is 1 where both tests pass, and the colour stays there. With z = 0.25 and w = 1, the quad
    // keeps its colour up to 0.25 across and is gray beyond. This needs the four-component vUV
    // that only the progress quad's vertex stage writes.
    ps.line("float k = step(vUV.z, colortest.z) * step(1.0 - vUV.w, colortest.w);");
    ps.line("c.rgb = c.rgb * k + vec3(dot(c.rgb, grayParams.xyz)) * (1.0 - k);");
}

}  // namespace FilterBlocks
