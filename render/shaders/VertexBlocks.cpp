/*
 * Appends GLSL text to the vertex stage of a ProgramComposer, and records in the composer what
 * later blocks need to know. program.position holds the name of the current position variable:
 * modelPosition sets it to p and the skinning blocks change it to bonepos. transform,
 * worldPosition and shadowPosition paste that name when called, so they belong after any skinning.
 * program.skinning tells worldNormal and worldTangent whether the bone rows r0 to r2 exist in the
 * shader.
 */
#include "render/shaders/VertexBlocks.h"

#include <stdexcept>
#include <string>

#include "render/shaders/ProgramComposer.h"

namespace VertexBlocks {

namespace {

// 32 bones of three rows each: what the vs_2_0 constant file leaves room for.
const char kBoneRows[] = "uniform vec4 boneMatrices[96];";

void boneInputs(ProgramComposer& program)
{
    // An index counts rows, not bones: bone 5 starts at row 15, and 93 is the highest valid index.
    program.vs.input(4, "vec4").input(5, "vec4").declare(kBoneRows);
    program.vs.line("ivec4 i = ivec4(POSITION4);").line("vec4 w = POSITION5;");
}

// The loop over a vertex's bones: four, or the first two in the variant
// for meshes whose every vertex leaves the last two weights at zero (where
// the two skipped terms add exactly zero).
void boneLoop(ProgramComposer& program)
{
    program.vs.line("#ifdef " + std::string(kTwoBonesSwitch)).line("const int boneCount = 2;");
    program.vs.line("#else").line("const int boneCount = 4;").line("#endif");
    // Leaves the brace open; the caller adds the loop body and the closing line.
    program.vs.line("for (int k = 0; k < boneCount; ++k) {");
}

}  // namespace

void modelPosition(ProgramComposer& program)
{
    program.vs.input(0, "vec3").line("vec4 p = vec4(POSITION0, 1.0);");
    program.position = "p";
}

void skinFourBones(ProgramComposer& program, bool matrixForm)
{
    ShaderComposer& vs = program.vs;
    boneInputs(program);
    // Both forms give the same position, since a dot product with summed rows equals the sum of
    // the dot products. Only the matrix form leaves r0 to r2 behind for normals and tangents.
    if (matrixForm) {
        // The weighted rows make one matrix, which normals go through too.
        vs.line("vec4 r0 = vec4(0.0);").line("vec4 r1 = vec4(0.0);").line("vec4 r2 = vec4(0.0);");
        boneLoop(program);
        vs.line("  r0 += boneMatrices[i[k]] * w[k];");
        vs.line("  r1 += boneMatrices[i[k] + 1] * w[k];");
        vs.line("  r2 += boneMatrices[i[k] + 2] * w[k];");
        vs.line("}");
        // Weights that sum to 0.5 halve x, y and z as well as w, so the perspective divide still
        // lands on the same point.
        vs.line("vec4 bonepos = vec4(dot(p, r0), dot(p, r1), dot(p, r2), w.x + w.y + w.z + w.w);");
        program.skinning = ProgramComposer::SKIN_MATRIX;
    } else {
        vs.line("vec4 bonepos = vec4(0.0);");
        boneLoop(program);
        vs.line("  bonepos.x += dot(p, boneMatrices[i[k]]) * w[k];");
        vs.line("  bonepos.y += dot(p, boneMatrices[i[k] + 1]) * w[k];");
        vs.line("  bonepos.z += dot(p, boneMatrices[i[k] + 2]) * w[k];");
        vs.line("}");
        vs.line("bonepos.w = w.x + w.y + w.z + w.w;");
        // Makes worldNormal and worldTangent refuse to run, because this form has no blended rows.
        program.skinning = ProgramComposer::SKIN_POSITION;
    }
    program.position = "bonepos";
}

void skinOneBone(ProgramComposer& program)
{
    ShaderComposer& vs = program.vs;
    vs.input(1, "vec3").declare(kBoneRows);
    // P1.z is a row index too, so bone 4 is stored as 12.
    vs.line("int bone = int(POSITION1.z);");
    // Uses the same names as the matrix form, which lets worldNormal and worldTangent serve both.
    vs.line("vec4 r0 = boneMatrices[bone];").line("vec4 r1 = boneMatrices[bone + 1];");
    vs.line("vec4 r2 = boneMatrices[bone + 2];");
    vs.line("vec4 bonepos = vec4(dot(p, r0), dot(p, r1), dot(p, r2), 1.0);");
    program.skinning = ProgramComposer::SKIN_ONE_BONE;
    program.position = "bonepos";
}

void transform(ProgramComposer& program)
{
    // The vector stands on the left, so GLSL treats it as a row and takes its dot product with
    // each column of the matrix. Swapping the operands would transpose the transform.
    program.vs.declare("uniform mat4 mvpMatrix;").line("gl_Position = " + program.position + " * mvpMatrix;");
}

void diffuse(ProgramComposer& program, int colourInput, bool clamped)
{
    std::string colour = "acolor";
    if (colourInput >= 0) {
        program.vs.input(colourInput, "vec4");
        colour = "POSITION" + std::to_string(colourInput) + " * acolor";
    }
    program.vs.declare("uniform vec4 acolor;");
    // A colour the same over the whole draw is read as the uniform itself:
    // an interpolated value costs a software rasteriser its set-up on every
    // triangle and its interpolation on every pixel.
    if (colourInput < 0 && !clamped) {
        program.uniformTint = true;
        return;
    }
    program.varying("vec4", "vDiffuse");
    program.vs.line(clamped ? "vDiffuse = clamp(" + colour + ", 0.0, 1.0);" : "vDiffuse = " + colour + ";");
}

void passUV(ProgramComposer& program, const char* type)
{
    // With vec4 the input carries two uv sets, as the flow with its own uv needs.
    program.vs.input(1, type);
    program.varying(type, "vUV");
    program.vs.line("vUV = POSITION1;");
}

void nineGrid(ProgramComposer& program)
{
    ShaderComposer& vs = program.vs;
    vs.input(2, "vec2").declare("uniform vec4 sizeGrid[3];");
    // P2.x and P2.y pick rows independently, each from 0 to 2. A row holds the position scale in
    // xy and the uv scale in zw, so gx supplies x and z while gy supplies y and w.
    vs.line("vec4 gx = sizeGrid[int(POSITION2.x)];").line("vec4 gy = sizeGrid[int(POSITION2.y)];");
    // Changes p and uv in place, so modelPosition must have run and the caller must have declared
    // `uv`.
    vs.line("p.x *= gx.x;").line("p.y *= gy.y;").line("uv.x *= gx.z;").line("uv.y *= gy.w;");
}

void worldNormal(ProgramComposer& program, int normalInput)
{
    ShaderComposer& vs = program.vs;
    // Fails while the program is composed, instead of leaving GLSL that refers to missing rows.
    if (program.skinning == ProgramComposer::SKIN_POSITION)
        throw std::logic_error("a skinned normal needs the matrix form of skinning");
    vs.input(normalInput, "vec3").declare("uniform mat4 worldMatrix;");
    program.varying("vec3", "vNormal");
    vs.line("vec3 n = POSITION" + std::to_string(normalInput) + ";");
    // Needs the skinning block to have run earlier. Taking xyz of each row leaves out the bone's
    // translation, which must not affect a direction.
    if (program.skinning != ProgramComposer::SKIN_NONE)
        vs.line("n = vec3(dot(n, r0.xyz), dot(n, r1.xyz), dot(n, r2.xyz));");
    // The w of 0 drops the world translation, and normalising removes the scale left by the matrix
    // and by weights that don't sum to 1.
    vs.line("vNormal = normalize((vec4(n, 0.0) * worldMatrix).xyz);");
}

void worldTangent(ProgramComposer& program, int tangentInput)
{
    ShaderComposer& vs = program.vs;
    if (program.skinning == ProgramComposer::SKIN_POSITION)
        throw std::logic_error("a skinned tangent needs the matrix form of skinning");
    vs.input(tangentInput, "vec3").declare("uniform mat4 worldMatrix;");
    program.varying("vec3", "vTangent");
    vs.line("vec3 t = POSITION" + std::to_string(tangentInput) + ";");
    // Must go through the same rows as the normal, or the frame that normalMap builds from the two
    // would skew on bent joints.
    if (program.skinning != ProgramComposer::SKIN_NONE)
        vs.line("t = vec3(dot(t, r0.xyz), dot(t, r1.xyz), dot(t, r2.xyz));");
    vs.line("vTangent = normalize((vec4(t, 0.0) * worldMatrix).xyz);");
}

void passNormal(ProgramComposer& program, int normalInput)
{
    passInput(program, normalInput, "vec3", "vNormal");
}

void passInput(ProgramComposer& program, int input, const char* type, const char* name)
{
    program.vs.input(input, type);
    program.varying(type, name);
    // The pixel stage has to declare an `in` of the same name and type.
    program.vs.line(std::string(name) + " = POSITION" + std::to_string(input) + ";");
}

void worldPosition(ProgramComposer& program)
{
    program.vs.declare("uniform mat4 worldMatrix;");
    program.varying("vec4", "vWorldPos");
    program.vs.line("vWorldPos = " + program.position + " * worldMatrix;");
}

void shadowPosition(ProgramComposer& program)
{
    program.vs.declare("uniform mat4 shadowMatrix;");
    program.varying("vec4", "vShadowPos");
    // Starts from the position before worldMatrix, so shadowMatrix has to include the world
    // transform.
    program.vs.line("vShadowPos = " + program.position + " * shadowMatrix;");
}

void clipCopy(ProgramComposer& program)
{
    program.varying("vec4", "vClip");
    // Needs transform to have written gl_Position first. It is passed undivided so that the pixel
    // stage can divide by w per pixel; dividing per vertex would interpolate wrongly in
    // perspective.
    program.vs.line("vClip = gl_Position;");
}

}  // namespace VertexBlocks
