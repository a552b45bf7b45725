// Particles (billboards and direction-aligned quads, optionally carried by one
// bone), lines of fixed or screen-constant width, and ribbon trails.
#include "render/QXShaderLibrary.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/VertexBlocks.h"

namespace {

// Inputs P0 position, P1 uv (z the bone's first row when carried by one),
// P2 colour, P3 the corner parameter. The corner is spread in view space:
// along the view axes for a billboard, across the direction P3.xyz takes on
// screen for an aligned quad, by P3.w. A particle whose direction has no
// length on screen (one at rest, whose direction the system leaves at zero,
// or one moving straight at the camera) keeps its quad a zero-area one at
// the particle, as its corners already are, rather than normalising zero
// into NaN positions, which a driver may draw anywhere.
void particleProgram(ProgramComposer& program, bool aligned, bool oneBone, bool colourTest)
{
    ShaderComposer& vs = program.vs;
    VertexBlocks::modelPosition(program);
    if (oneBone)
        VertexBlocks::skinOneBone(program);
    vs.input(3, "vec4").declare("uniform mat4 worldViewMatrix;").declare("uniform mat4 projMatrix;");
    vs.declare("uniform vec4 particleScale;");
    vs.line("vec4 v = " + program.position + " * worldViewMatrix;");
    if (aligned) {
        vs.declare("uniform mat4 particleDirMatrix;");
        vs.line("vec2 d = (vec4(POSITION3.xyz, 0.0) * particleDirMatrix).xy;");
        vs.line("float dLength = length(d);");
        vs.line("d = dLength > 0.0 ? d / dLength : vec2(0.0);");
        vs.line("v.xy += vec2(POSITION3.w * d.y, -POSITION3.w * d.x) * particleScale.xy;");
    } else {
        vs.line("v.xy += POSITION3.xy * particleScale.xy;");
    }
    vs.line("gl_Position = v * projMatrix;");
    VertexBlocks::diffuse(program, 2, true);
    const char* uvType = oneBone ? "vec3" : "vec2";
    VertexBlocks::passUV(program, uvType);

    PixelBlocks::start(program, uvType, oneBone ? "vUV.xy" : "vUV");
    PixelBlocks::base(program);
    PixelBlocks::diffuse(program);
    if (colourTest)
        PixelBlocks::colourTest(program);
    PixelBlocks::finish(program);
}

// P0 position, P1 colour; 601 widens the line across its direction P2.xyz
// by P2.w pixels, whatever its depth. A direction with no length on screen
// (an edge of no length, as a flat box has, or one seen end-on) has nothing
// to widen across: its quad stays a zero-area one rather than normalising
// zero into NaN positions, which a driver may draw anywhere.
void lineProgram(ProgramComposer& program, bool widened)
{
    ShaderComposer& vs = program.vs;
    VertexBlocks::modelPosition(program);
    VertexBlocks::transform(program);
    if (widened) {
        vs.input(2, "vec4").declare("uniform vec4 screenScale;");
        vs.line("vec2 d = (vec4(POSITION2.xyz, 0.0) * mvpMatrix).xy;");
        vs.line("float dLength = length(d);");
        vs.line("d = dLength > 0.0 ? d / dLength : vec2(0.0);");
        vs.line("gl_Position.xy += vec2(POSITION2.w * d.y, -POSITION2.w * d.x) * screenScale.xy * gl_Position.w;");
    }
    VertexBlocks::diffuse(program, 1, true);
    program.ps.line("COLOR0 = " + program.pixelTint() + ";");
}

// The only input is (u, v, point index); the point comes from `ribbonPos`.
void ribbonProgram(ProgramComposer& program, bool colourTest)
{
    ShaderComposer& vs = program.vs;
    vs.input(0, "vec3").declare("uniform vec4 ribbonPos[96];").declare("uniform mat4 viewProjMatrix;");
    vs.line("gl_Position = vec4(ribbonPos[int(POSITION0.z)].xyz, 1.0) * viewProjMatrix;");
    VertexBlocks::diffuse(program, -1, false);
    program.varying("vec2", "vUV");
    vs.line("vUV = POSITION0.xy;");

    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::diffuse(program);
    program.ps.declare("uniform vec4 ribbonColor;").line("c.rgb *= ribbonColor.rgb;");
    if (colourTest)
        PixelBlocks::colourTest(program);
    PixelBlocks::finish(program);
}

}  // namespace

void fillParticlePrograms(ProgramSources& sources)
{
    // Tens 0 billboard, 1 aligned, 2 and 3 the same carried by one bone;
    // units 2 adds the colour test.
    for (int tens = 0; tens <= 3; ++tens)
        for (int units = 0; units <= 2; units += 2) {
            ProgramComposer program;
            particleProgram(program, (tens & 1) != 0, tens >= 2, units == 2);
            putProgram(sources, 500 + tens * 10 + units, program);
        }
    for (int variant = 0; variant <= 1; ++variant) {
        ProgramComposer line;
        lineProgram(line, variant != 0);
        putProgram(sources, 600 + variant, line);
        ProgramComposer ribbon;
        ribbonProgram(ribbon, variant != 0);
        putProgram(sources, 610 + variant, ribbon);
    }
}
