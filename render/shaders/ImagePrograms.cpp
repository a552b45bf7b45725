// The 2D draw path's programs: a textured quad with the draw's colour, and
// the screen filters (gray, blur, warp, motion blur, gaussian, bloom) built
// from shared pixel blocks.
#include "render/QXShaderLibrary.h"
#include "render/shaders/ShaderComposer.h"

namespace {

enum VertexKind { QUAD, PROGRESS_QUAD, NINE_GRID };

std::string vertexText(VertexKind kind)
{
    ShaderComposer vs;
    vs.input(0, "vec3").input(1, "vec2");
    if (kind == NINE_GRID)
        vs.input(2, "vec2").declare("uniform vec4 sizeGrid[3];");
    vs.declare("uniform mat4 mvpMatrix;").declare("uniform vec4 acolor;");
    vs.declare("out vec4 vDiffuse;").declare("out vec4 vUV;");
    vs.line("vec3 p = POSITION0;").line("vec2 uv = POSITION1;");
    if (kind == NINE_GRID) {
        vs.line("vec4 gx = sizeGrid[int(POSITION2.x)];").line("vec4 gy = sizeGrid[int(POSITION2.y)];");
        vs.line("p.x *= gx.x;").line("p.y *= gy.y;").line("uv.x *= gx.z;").line("uv.y *= gy.w;");
    }
    vs.line("gl_Position = vec4(p, 1.0) * mvpMatrix;");
    // The colour travels as a colour interpolator would: clamped to 0..1.
    vs.line("vDiffuse = clamp(acolor, 0.0, 1.0);");
    vs.line(kind == PROGRESS_QUAD ? "vUV = vec4(uv, POSITION0.xy);" : "vUV = vec4(uv, 0.0, 0.0);");
    return vs.text();
}

ShaderComposer pixelStart()
{
    ShaderComposer ps;
    ps.declare("in vec4 vDiffuse;").declare("in vec4 vUV;").declare("uniform sampler2D texture0;");
    ps.line("vec2 uv = vUV.xy;").line("vec4 c;");
    return ps;
}

void base(ShaderComposer& ps)
{
    ps.line("c = texture(texture0, uv);");
}

void diffuse(ShaderComposer& ps)
{
    ps.line("c *= vDiffuse;");
}

void gray(ShaderComposer& ps)
{
    ps.declare("uniform vec4 grayParams;").line("c.rgb = vec3(dot(c.rgb, grayParams.xyz));");
}

void blur(ShaderComposer& ps)
{
    ps.declare("uniform vec4 blurOffset;");
    base(ps);
    ps.line("vec2 bo = blurOffset.xy;");
    ps.line("vec3 s = texture(texture0, uv + vec2(bo.x, 0.0)).rgb"
            " + texture(texture0, uv - vec2(bo.x, 0.0)).rgb"
            " + texture(texture0, uv + vec2(0.0, bo.y)).rgb"
            " + texture(texture0, uv - vec2(0.0, bo.y)).rgb"
            " + texture(texture0, uv + bo).rgb"
            " + texture(texture0, uv - bo).rgb"
            " + texture(texture0, uv + vec2(bo.x, -bo.y)).rgb"
            " + texture(texture0, uv + vec2(-bo.x, bo.y)).rgb;");
    ps.line("c.rgb = 0.2 * c.rgb + 0.1 * s;");
}

void warpOffset(ShaderComposer& ps)
{
    ps.declare("uniform sampler2D texture1;").declare("uniform vec4 warpParams;");
    ps.line("vec2 o = (texture(texture1, uv + warpParams.zw).xy - 0.5) * warpParams.x;");
}

void warpBehind(ShaderComposer& ps)
{
    warpOffset(ps);
    base(ps);
    ps.line("vec4 w = texture(texture0, uv + o);");
    ps.line("float k = step(0.01, c.a);");
    ps.line("c.rgb = c.rgb * k + w.rgb * (1.0 - k);");
}

void warpAll(ShaderComposer& ps)
{
    warpOffset(ps);
    ps.line("c = texture(texture0, uv + o);");
}

void motionBlur(ShaderComposer& ps)
{
    ps.declare("uniform vec4 motionblurOffset;").declare("uniform vec4 blurOffset;");
    base(ps);
    ps.line("c.rgb *= 0.2;");
    ps.line("vec2 st = (uv - motionblurOffset.xy) * blurOffset.xy;");
    for (int k = 1; k <= 8; ++k)
        ps.line("c.rgb += 0.1 * texture(texture0, uv + " + std::to_string(k) + ".0 * st).rgb;");
}

void gaussian(ShaderComposer& ps, bool horizontal)
{
    ps.declare("uniform vec4 gaussianOffset;").declare("uniform vec4 gaussianParams[2];");
    base(ps);
    ps.line(horizontal ? "vec2 d = vec2(gaussianOffset.x, 0.0);" : "vec2 d = vec2(0.0, gaussianOffset.y);");
    const char* weights[] = {"gaussianParams[0].y", "gaussianParams[0].z", "gaussianParams[0].w",
                             "gaussianParams[1].x", "gaussianParams[1].y", "gaussianParams[1].z",
                             "gaussianParams[1].w"};
    const char* ramp = "clamp((%s - gaussianOffset.z) / gaussianOffset.w, 0.0, 1.0)";
    auto t = [ramp](const std::string& x) {
        std::string out = ramp;
        return out.replace(out.find("%s"), 2, x);
    };
    ps.line("vec3 g = " + t("c.rgb") + " * gaussianParams[0].x;");
    for (int k = 1; k <= 7; ++k) {
        std::string offset = std::to_string(k) + ".0 * d";
        ps.line("g += (" + t("texture(texture0, uv + " + offset + ").rgb") + " + " +
                t("texture(texture0, uv - " + offset + ").rgb") + ") * " + weights[k - 1] + ";");
    }
    ps.line("c.rgb = g;");
}

void bloom(ShaderComposer& ps)
{
    ps.declare("uniform sampler2D texture2;").declare("uniform vec4 bloomParams;").declare("uniform vec4 bloomColor;");
    ps.line("vec4 b = texture(texture2, uv / bloomParams.xy);");
    ps.line("b.rgb *= bloomColor.rgb;");
    ps.line("c.rgb *= bloomParams.z;");
    ps.line("b.rgb *= bloomParams.w;");
    ps.line("c.rgb = c.rgb * (1.0 - clamp(b.rgb, 0.0, 1.0)) + b.rgb;");
}

void depthBloom(ShaderComposer& ps)
{
    ps.declare("uniform sampler2D texture2;").declare("uniform sampler2D texture3;");
    ps.declare("uniform vec4 bloomParams;").declare("uniform vec4 bloomColor;").declare("uniform vec4 depthOffset;");
    ps.line("vec2 ub = uv / bloomParams.xy;");
    ps.line("vec4 b = texture(texture2, ub) * vec4(bloomColor.rgb, 1.0);");
    ps.line("float depth = (texture(texture3, ub).a"
            " + texture(texture3, ub + vec2(depthOffset.x, 0.0)).a"
            " + texture(texture3, ub - vec2(depthOffset.x, 0.0)).a"
            " + texture(texture3, ub + vec2(0.0, depthOffset.y)).a"
            " + texture(texture3, ub - vec2(0.0, depthOffset.y)).a) * depthOffset.z;");
    ps.line("c.rgb *= bloomParams.z * (1.0 - depth);");
    ps.line("b.rgb *= depth + clamp(1.5 - depth, 0.0, 1.0) * bloomParams.w;");
    ps.line("c.rgb = c.rgb * (1.0 - clamp(b.rgb, 0.0, 1.0)) + b.rgb;");
}

std::string finish(ShaderComposer& ps, bool withDiffuse)
{
    if (withDiffuse)
        diffuse(ps);
    ps.declare("uniform vec4 addcolor;").line("c.rgb += addcolor.rgb;").line("COLOR0 = c;");
    return ps.text();
}

// The filter effects of the tens rows: 0 gray, 1 blur, 2 warp behind,
// 3 warp all, 4 motion blur.
void effect(ShaderComposer& ps, int which)
{
    switch (which) {
    case 0: base(ps); gray(ps); break;
    case 1: blur(ps); break;
    case 2: warpBehind(ps); break;
    case 3: warpAll(ps); break;
    default: motionBlur(ps); break;
    }
}

void put(ProgramSources& sources, int id, VertexKind kind, const std::string& pixel)
{
    sources[id] = std::make_pair(vertexText(kind), pixel);
}

}  // namespace

void fillImagePrograms(ProgramSources& sources)
{
    {
        ShaderComposer ps = pixelStart();
        base(ps);
        std::string plain = finish(ps, true);
        put(sources, 700, QUAD, plain);
        put(sources, 740, NINE_GRID, plain);
    }
    {
        ShaderComposer ps = pixelStart();
        ps.declare("uniform vec4 colortest;").declare("uniform vec4 grayParams;");
        base(ps);
        diffuse(ps);
        ps.line("float k = step(vUV.z, colortest.z) * step(1.0 - vUV.w, colortest.w);");
        ps.line("c.rgb = c.rgb * k + vec3(dot(c.rgb, grayParams.xyz)) * (1.0 - k);");
        put(sources, 703, PROGRESS_QUAD, finish(ps, false));
    }
    for (int e = 0; e <= 4; ++e) {
        ShaderComposer filter = pixelStart();
        effect(filter, e);
        put(sources, 710 + e, QUAD, finish(filter, true));
        ShaderComposer withBloom = pixelStart();
        ShaderComposer withDepthBloom = pixelStart();
        if (e == 0) {
            base(withBloom);
            bloom(withBloom);
            gray(withBloom);
            base(withDepthBloom);
            depthBloom(withDepthBloom);
            gray(withDepthBloom);
        } else {
            effect(withBloom, e);
            bloom(withBloom);
            effect(withDepthBloom, e);
            depthBloom(withDepthBloom);
        }
        put(sources, 720 + e, QUAD, finish(withBloom, true));
        put(sources, 730 + e, QUAD, finish(withDepthBloom, true));
    }
    for (int horizontal = 0; horizontal <= 1; ++horizontal) {
        ShaderComposer ps = pixelStart();
        gaussian(ps, horizontal != 0);
        put(sources, horizontal ? 715 : 716, QUAD, finish(ps, true));
    }
    {
        ShaderComposer ps = pixelStart();
        base(ps);
        bloom(ps);
        put(sources, 717, QUAD, finish(ps, true));
    }
    {
        ShaderComposer ps = pixelStart();
        base(ps);
        depthBloom(ps);
        put(sources, 718, QUAD, finish(ps, true));
    }
    {
        ShaderComposer ps = pixelStart();
        base(ps);
        diffuse(ps);
        gray(ps);
        put(sources, 741, NINE_GRID, finish(ps, false));
    }
    for (int withGray = 0; withGray <= 1; ++withGray) {
        ShaderComposer rect = pixelStart();
        rect.declare("uniform vec4 uvanim;");
        rect.line("c = texture(texture0, vec2(uv.x * uvanim.z + uvanim.x, uv.y * uvanim.w + uvanim.y));");
        diffuse(rect);
        if (withGray)
            gray(rect);
        std::string rectText = finish(rect, false);
        put(sources, 742 + withGray, QUAD, rectText);
        put(sources, 744 + withGray, NINE_GRID, rectText);

        ShaderComposer scroll = pixelStart();
        scroll.declare("uniform vec4 flowTime;");
        scroll.line("c = texture(texture0, uv + flowTime.xy);");
        diffuse(scroll);
        if (withGray)
            gray(scroll);
        put(sources, 746 + withGray, QUAD, finish(scroll, false));
    }
}
