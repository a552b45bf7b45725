// One table per shader block: the block drawn on a quad with known images
// and uniforms, each case compared pixel by pixel with the block's formula.
#include "ShaderBlockHarness.h"

#include <algorithm>
#include <cmath>

#include "render/QXShaderConstants.h"
#include "render/shaders/FilterBlocks.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/VertexBlocks.h"

namespace {

// A w x h image of distinct texels: red rises across, green down, blue
// falls with both, alpha opaque unless given.
BlockImage ramps(int w, int h, bool wrap)
{
    BlockImage image(w, h, {});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer division rounds down: for a width of 4 the reds are 20, 96, 173 and 250. The
            // max keeps the divisor at 1 for an image one texel wide or high, where it would
            // otherwise be 0.
            const uint32_t r = static_cast<uint32_t>(20 + 230 * x / std::max(w - 1, 1));
            const uint32_t g = static_cast<uint32_t>(30 + 200 * y / std::max(h - 1, 1));
            const uint32_t b = static_cast<uint32_t>(240 - 100 * (x + y) / std::max(w + h - 2, 1));
            image.argb[static_cast<size_t>(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    // Tests whose uv leaves 0..1 on purpose, such as the uv animation and the scroll, ask for
    // wrapping.
    image.wrap = wrap;
    return image;
}

// A w x h image of texels with no pattern (a fixed sequence), so every tap
// of a filter and its weight shows in the result.
BlockImage speckles(int w, int h)
{
    BlockImage image(w, h, {});
    uint32_t state = 12345;
    for (uint32_t& texel : image.argb) {
        // A linear congruential step; the unsigned product wraps modulo 2^32, which is well
        // defined, so the same texels come out on each run and platform.
        state = state * 1103515245u + 12345u;
        // The low eight bits are dropped because the low bits of such a sequence repeat after a
        // few steps and would show as a pattern. Alpha is forced to opaque.
        texel = 0xFF000000u | ((state >> 8) & 0xFFFFFFu);
    }
    return image;
}

// For uniforms of the pixel stage, marked by the leading 1. Vertex-stage ones such as
// CONST_ACOLOR, CONST_WORLD_MATRIX and CONST_SIZE_GRID are written out in the tables with a
// leading 0.
BlockUniform pixelUniform(int id, float x, float y, float z, float w)
{
    return {1, id, {x, y, z, w}};
}

float clamp01(float value)
{
    return std::min(std::max(value, 0.0f), 1.0f);
}

// Argument order and tie follow GLSL's step: the edge comes first, and x equal to the edge gives
// 1. The colour test and the progress formulas pass the image's value as the edge, which turns the
// test into "at most".
float step(float edge, float x)
{
    return x < edge ? 0.0f : 1.0f;
}

// Replaces the colour and keeps the alpha, for blocks that must leave alpha alone. Values are not
// clamped here, so a formula may hand on channels below 0 or above 1.
Texel rgb(const Texel& t, float r, float g, float b)
{
    return {r, g, b, t.a};
}

// Adds a weighted colour while the alpha stays that of a, so a filter that starts from the centre
// texel and adds its taps ends with the centre's alpha.
Texel plus(const Texel& a, const Texel& b, float weight)
{
    return {a.r + b.r * weight, a.g + b.g * weight, a.b + b.b * weight, a.a};
}

// Alpha is left unscaled, which lets the filters weigh the centre tap first without losing its
// alpha.
Texel scaled(const Texel& t, float k)
{
    return {t.r * k, t.g * k, t.b * k, t.a};
}

// The weights need not add up to 1. With a half of each, the brightest corner of the 4 x 4 ramps
// (250, 230, 140) gives 620 / 2 = 310 of 255, a value above 1.
float gray(const Texel& t, const BlockCase& row)
{
    return t.r * row.value(CONST_GRAY_PARAMS, 0) + t.g * row.value(CONST_GRAY_PARAMS, 1) +
           t.b * row.value(CONST_GRAY_PARAMS, 2);
}

}  // namespace

// --- Pixel blocks. -------------------------------------------------------

TEST_F(ShaderBlocksTest, BaseSamplesTheImageAtTheQuadsUv)
{
    // The plain case the others build on: the formula is the sample alone, and the case sets no
    // uniforms of its own.
    const BlockImage image = ramps(4, 4, false);
    Table table;
    table.pixelBlocks = PixelBlocks::base;
    table.uniforms = {"mvpMatrix", "acolor", "texture0"};
    table.images = {{0, image}};
    table.cases = {{"the image as it is", {}}};
    table.formula = [&](const BlockCase&, float px, float py) { return image.sample(uvAt(px), uvAt(py)); };
    runTable(table);
}

TEST_F(ShaderBlocksTest, UvAnimationOffsetsThenScalesAboutTheCentre)
{
    const BlockImage image = ramps(4, 4, true);
    Table table;
    table.pixelBlocks = [](ProgramComposer& program) {
        // The uv has to be changed before base samples with it; the rectangle and scroll tests
        // keep the same order.
        PixelBlocks::uvAnimation(program);
        PixelBlocks::base(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "uvanim"};
    table.images = {{0, image}};
    table.cases = {{"unchanged", {pixelUniform(CONST_UVANIM, 0, 0, 1, 1)}},
                   {"offset", {pixelUniform(CONST_UVANIM, 0.25f, 0.5f, 1, 1)}},
                   {"scaled", {pixelUniform(CONST_UVANIM, 0, 0, 0.5f, 2)}},
                   {"offset and scaled", {pixelUniform(CONST_UVANIM, 0.125f, -0.25f, 2, 0.5f)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        // The offset is applied before the scale, so it is scaled too. In the last case u 0.5
        // becomes (0.5 + 0.125 - 0.5) * 2 + 0.5 = 0.75; scaling first would give 0.625. A scale of
        // 2 also takes the uv out of 0..1, hence the wrapping image.
        const float u = (uvAt(px) + row.value(CONST_UVANIM, 0) - 0.5f) * row.value(CONST_UVANIM, 2) + 0.5f;
        const float v = (uvAt(py) + row.value(CONST_UVANIM, 1) - 0.5f) * row.value(CONST_UVANIM, 3) + 0.5f;
        return image.sample(u, v);
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, UvRectangleScalesThenOffsetsToACell)
{
    const BlockImage image = ramps(4, 4, true);
    Table table;
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::uvRectangle(program);
        PixelBlocks::base(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "uvanim"};
    table.images = {{0, image}};
    // The same uniform as in the uv animation, read in another way: the last two components are
    // the cell's size and the first two its corner. The second case maps u to 0.5..1 and v to
    // 0..0.5. The animation formula would give v 0.25 at the top edge instead of 0, so mixing up
    // the two blocks shows.
    table.cases = {{"whole sheet", {pixelUniform(CONST_UVANIM, 0, 0, 1, 1)}},
                   {"right top cell of four", {pixelUniform(CONST_UVANIM, 0.5f, 0, 0.5f, 0.5f)}},
                   {"a narrow cell", {pixelUniform(CONST_UVANIM, 0.25f, 0.75f, 0.25f, 0.25f)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const float u = uvAt(px) * row.value(CONST_UVANIM, 2) + row.value(CONST_UVANIM, 0);
        const float v = uvAt(py) * row.value(CONST_UVANIM, 3) + row.value(CONST_UVANIM, 1);
        return image.sample(u, v);
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, UvScrollMovesByTheFlowTime)
{
    const BlockImage image = ramps(4, 4, true);
    Table table;
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::uvScroll(program);
        PixelBlocks::base(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "flowTime"};
    table.images = {{0, image}};
    // The last case leaves the image on both axes and in both directions: u 0.25 becomes -0.125,
    // which wraps to 0.875, and v 0.25 becomes 1.75, which wraps to 0.75.
    table.cases = {{"still", {pixelUniform(CONST_FLOW_TIME, 0, 0, 0, 0)}},
                   {"across", {pixelUniform(CONST_FLOW_TIME, 0.25f, 0, 0, 0)}},
                   {"both ways, past the edge", {pixelUniform(CONST_FLOW_TIME, -0.375f, 1.5f, 0, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        return image.sample(uvAt(px) + row.value(CONST_FLOW_TIME, 0), uvAt(py) + row.value(CONST_FLOW_TIME, 1));
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, DiffuseMultipliesEveryChannelByTheDrawsColour)
{
    BlockImage image = ramps(4, 4, false);
    // One texel with an alpha of its own, at column 1 and row 1. Without it the image is opaque,
    // and a block that replaced the alpha instead of multiplying it would pass. With the draw's
    // alpha of 0.5 the texel ends at about 0.25.
    image.argb[5] = 0x80FFFFFFu;
    Table table;
    table.pixelBlocks = PixelBlocks::base;
    table.uniforms = {"mvpMatrix", "acolor", "texture0"};
    table.images = {{0, image}};
    // The draw's colour belongs to the vertex stage, so these entries carry 0 and do not go
    // through pixelUniform.
    table.cases = {{"white", {{0, CONST_ACOLOR, {1, 1, 1, 1}}}},
                   {"tinted and half alpha", {{0, CONST_ACOLOR, {0.5f, 0.25f, 1, 0.5f}}}},
                   {"black", {{0, CONST_ACOLOR, {0, 0, 0, 1}}}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const Texel t = image.sample(uvAt(px), uvAt(py));
        return Texel{t.r * row.value(CONST_ACOLOR, 0), t.g * row.value(CONST_ACOLOR, 1),
                     t.b * row.value(CONST_ACOLOR, 2), t.a * row.value(CONST_ACOLOR, 3)};
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, AdditiveColourAddsToRgbOnly)
{
    const BlockImage image = ramps(4, 4, false);
    Table table;
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        PixelBlocks::additiveColour(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "addcolor"};
    table.images = {{0, image}};
    // The fourth components 0.75 and -1 must have no effect, because the formula keeps the texel's
    // alpha. Taking away 0.5 drives the darker reds below 0: 20 of 255 is 0.08, which becomes
    // -0.42 before the target cuts it off.
    table.cases = {{"nothing", {pixelUniform(CONST_ADDCOLOR, 0, 0, 0, 0)}},
                   {"some red and blue", {pixelUniform(CONST_ADDCOLOR, 0.25f, 0, 0.5f, 0.75f)}},
                   {"taken away", {pixelUniform(CONST_ADDCOLOR, -0.5f, -0.125f, 0, -1)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const Texel t = image.sample(uvAt(px), uvAt(py));
        return rgb(t, t.r + row.value(CONST_ADDCOLOR, 0), t.g + row.value(CONST_ADDCOLOR, 1),
                   t.b + row.value(CONST_ADDCOLOR, 2));
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, GrayWeighsTheChannelsByTheGrayParams)
{
    const BlockImage image = ramps(4, 4, false);
    Table table;
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        PixelBlocks::gray2D(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "grayParams"};
    table.images = {{0, image}};
    // The single-channel cases show which component weighs which channel; a swapped pair could be
    // hard to see in the luma mix alone.
    table.cases = {{"luma", {pixelUniform(CONST_GRAY_PARAMS, 0.299f, 0.587f, 0.114f, 0)}},
                   {"red only", {pixelUniform(CONST_GRAY_PARAMS, 1, 0, 0, 0)}},
                   {"blue only", {pixelUniform(CONST_GRAY_PARAMS, 0, 0, 1, 0)}},
                   {"a half of each", {pixelUniform(CONST_GRAY_PARAMS, 0.5f, 0.5f, 0.5f, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const Texel t = image.sample(uvAt(px), uvAt(py));
        const float g = gray(t, row);
        return rgb(t, g, g, g);
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, ColourTestFadesToWhiteAndThresholdsAlpha)
{
    // Four texels with the alphas 0, 0.251, 0.502 and 1, so that each threshold below falls
    // between two of them or right on the last.
    BlockImage image(4, 1, {0x00204080u, 0x40204080u, 0x80C08040u, 0xFF102030u});
    Table table;
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        PixelBlocks::colourTest(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "colortest"};
    table.images = {{0, image}};
    // Alpha becomes 1 where the texel's alpha is at most the fourth component. A limit of 0.5
    // passes the first two texels, as 0x80 is 0.502 and lies just above it; 0.2 passes only the
    // clear one; 1 passes all four, since a tie counts as passing.
    table.cases = {{"at most a half", {pixelUniform(CONST_COLORTEST, 0, 0, 0, 0.5f)}},
                   {"at most a quarter", {pixelUniform(CONST_COLORTEST, 0, 0, 0, 0.2f)}},
                   {"everything", {pixelUniform(CONST_COLORTEST, 0, 0, 0, 1)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const Texel t = image.sample(uvAt(px), uvAt(py));
        // The texel is laid over white by its alpha: a clear texel turns white and an opaque one
        // keeps its colour. The third texel's red of 0.753 becomes 1 - 0.247 * 0.502 = 0.876.
        return Texel{1 - (1 - t.r) * t.a, 1 - (1 - t.g) * t.a, 1 - (1 - t.b) * t.a,
                     step(t.a, row.value(CONST_COLORTEST, 3))};
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, DirectionalLightIsTheClampedCosineTimesDiffusePlusAmbient)
{
    const BlockImage image = ramps(4, 4, false);
    Table table;
    // Lighting needs the normal in the pixel stage, so the vertex stage adds it; that is also why
    // worldMatrix appears in the uniform list.
    table.vertexStage = [](ProgramComposer& program) {
        plainVertexStage(program);
        VertexBlocks::worldNormal(program, 2);
    };
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        // The light has to be worked out before applyLight multiplies it into the colour from
        // base.
        PixelBlocks::directionalLight(program);
        PixelBlocks::applyLight(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "worldMatrix", "texture0", "lightDir", "lightDiffuse", "lightAmbient"};
    table.images = {{0, image}};
    // The normal (0, 0, 1) through a world matrix that keeps it.
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const BlockUniform world = {0, CONST_WORLD_MATRIX, identity};
    const BlockUniform diffuse = pixelUniform(CONST_LIGHT_DIFFUSE, 0.6f, 0.5f, 0.4f, 0);
    const BlockUniform ambient = pixelUniform(CONST_LIGHT_AMBIENT, 0.1f, 0.2f, 0.05f, 0);
    // The directions are of unit length, so the cosine is simply their z. Slanted gives a red
    // light of 0.8 * 0.6 + 0.1 = 0.58. From behind, the cosine of -1 is clamped to 0 and the
    // ambient 0.1 remains; unclamped it would be -0.5.
    table.cases = {{"facing", {world, diffuse, ambient, pixelUniform(CONST_LIGHT_DIR, 0, 0, 1, 0)}},
                   {"slanted", {world, diffuse, ambient, pixelUniform(CONST_LIGHT_DIR, 0.6f, 0, 0.8f, 0)}},
                   {"from behind", {world, diffuse, ambient, pixelUniform(CONST_LIGHT_DIR, 0, 0, -1, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const Texel t = image.sample(uvAt(px), uvAt(py));
        // With the normal (0, 0, 1) the dot product shrinks to the light's z component.
        const float cosine = clamp01(row.value(CONST_LIGHT_DIR, 2));
        float light[3];
        for (int c = 0; c < 3; ++c)
            light[c] = cosine * row.value(CONST_LIGHT_DIFFUSE, c) + row.value(CONST_LIGHT_AMBIENT, c);
        return rgb(t, t.r * light[0], t.g * light[1], t.b * light[2]);
    };
    runTable(table);
}

// --- Vertex blocks. ------------------------------------------------------

TEST_F(ShaderBlocksTest, NineGridScalesTheQuadAndItsUvByTheCellsRows)
{
    const BlockImage image = ramps(4, 4, false);
    Table table;
    table.vertexStage = [](ProgramComposer& program) {
        VertexBlocks::modelPosition(program);
        // The uv goes into a local variable because nineGrid scales it in place; it is handed on
        // as vUV only afterwards. In the same way the model position is scaled before transform
        // projects it.
        program.vs.input(1, "vec2").line("vec2 uv = POSITION1;");
        VertexBlocks::nineGrid(program);
        VertexBlocks::transform(program);
        VertexBlocks::diffuse(program, -1, false);
        program.varying("vec2", "vUV");
        program.vs.line("vUV = uv;");
    };
    table.pixelBlocks = PixelBlocks::base;
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "sizeGrid"};
    table.images = {{0, image}};
    // A 16 x 16 quad in the grid's column 1 and row 2.
    table.quad = {0, 0, 16, 16};
    // These two numbers choose the registers of sizeGrid: register 1 gives the width and u scales,
    // from its first and third components, and register 2 the height and v scales, from its second
    // and fourth.
    table.vertex.nx = 1;
    table.vertex.ny = 2;
    // Three registers of four floats. The first case makes the quad 16 * 2 = 32 wide and 16 * 3 =
    // 48 high with uv scales 0.5 and 0.25, the second 64 by 32 with 1 and 0.5. The 9s and spare 0s
    // fill components the block must not use; reading one would give a plainly wrong size or uv.
    table.cases = {{"wider and taller", {{0, CONST_SIZE_GRID, {1, 1, 1, 1, 2, 9, 0.5f, 9, 9, 3, 9, 0.25f}}}},
                   {"full width, half the uv", {{0, CONST_SIZE_GRID, {9, 9, 9, 9, 4, 0, 1, 0, 0, 2, 0, 0.5f}}}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const float width = 16 * row.value(CONST_SIZE_GRID, 0, 1);
        const float height = 16 * row.value(CONST_SIZE_GRID, 1, 2);
        // Right of or below the scaled quad the target keeps its background, expected as opaque
        // black, so a quad that grew too far is caught as well.
        if (px > width || py > height)
            return Texel{0, 0, 0, 1};
        return image.sample(px / width * row.value(CONST_SIZE_GRID, 2, 1),
                            py / height * row.value(CONST_SIZE_GRID, 3, 2));
    };
    runTable(table);
}

// --- Screen filters. -----------------------------------------------------

TEST_F(ShaderBlocksTest, BlurIsAFifthOfTheCentreAndATenthOfEachNeighbour)
{
    const BlockImage image = speckles(8, 8);
    Table table;
    table.pixelBlocks = FilterBlocks::blur;
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "blurOffset"};
    table.images = {{0, image}};
    // On an image 8 texels wide, 0.125 is one texel. With no vertical offset the two vertical taps
    // fall on the centre, which then weighs 0.4, and three taps fall on each side, 0.3 apiece.
    // With no offset at all the weights add up to 1 and give the image back.
    table.cases = {{"one texel", {pixelUniform(CONST_BLUR_OFFSET, 0.125f, 0.125f, 0, 0)}},
                   {"two texels across", {pixelUniform(CONST_BLUR_OFFSET, 0.25f, 0, 0, 0)}},
                   {"none", {pixelUniform(CONST_BLUR_OFFSET, 0, 0, 0, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const float u = uvAt(px), v = uvAt(py);
        const float bx = row.value(CONST_BLUR_OFFSET, 0), by = row.value(CONST_BLUR_OFFSET, 1);
        const float taps[8][2] = {{bx, 0}, {-bx, 0}, {0, by}, {0, -by}, {bx, by}, {-bx, -by}, {bx, -by}, {-bx, by}};
        // The centre's 0.2 and eight taps of 0.1 make 1, so the blur keeps the overall brightness.
        Texel c = scaled(image.sample(u, v), 0.2f);
        for (const auto& tap : taps)
            c = plus(c, image.sample(u + tap[0], v + tap[1]), 0.1f);
        return c;
    };
    runTable(table);
}

namespace {

// The warp noise: one texel, so the displacement is the same everywhere.
BlockImage noiseImage()
{
    // Red is 0.753 and green 0.251, on opposite sides of the neutral 0.5, so a positive strength
    // moves the sample right and up by nearly equal amounts. Swapping the two channels would turn
    // the direction round.
    return BlockImage::solid(0xFFC04000u);
}

float warpOffset(const BlockCase& row, float channel)
{
    // A channel of 0.5 means no shift. At strength 1 red gives about 0.253, one texel of a 4-texel
    // image, and at 0.5 half a texel. Only the first component of the uniform takes part, so the
    // 0.3 and 0.1 in the half-strength cases must not matter.
    return (channel - 0.5f) * row.value(CONST_WARP_PARAMS, 0);
}

}  // namespace

TEST_F(ShaderBlocksTest, WarpBehindShowsTheDisplacedImageWhereTheImageIsClear)
{
    BlockImage image = ramps(4, 4, false);
    // Only the alpha is cleared and the ramp's colour stays underneath, so showing that colour
    // instead of the displaced one would be noticed.
    for (int i : {1, 6, 11, 12})
        image.argb[static_cast<size_t>(i)] &= 0x00FFFFFFu;
    // Barely there: the image's own colour stays.
    image.argb[9] = 0x08FF00FFu;
    // A quarter alpha also counts as not clear and keeps its colour.
    image.argb[14] = 0x40FF00FFu;
    Table table;
    table.pixelBlocks = FilterBlocks::warpBehind;
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "texture1", "warpParams"};
    table.images = {{0, image}, {1, noiseImage()}};
    table.cases = {{"half strength", {pixelUniform(CONST_WARP_PARAMS, 0.5f, 0, 0.3f, 0.1f)}},
                   {"full strength", {pixelUniform(CONST_WARP_PARAMS, 1, 0, 0, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const float u = uvAt(px), v = uvAt(py);
        const Texel noise = noiseImage().sample(0, 0);
        const Texel c = image.sample(u, v);
        const Texel w = image.sample(u + warpOffset(row, noise.r), v + warpOffset(row, noise.g));
        // The limit of 0.01 lies between alpha 2 and 3 of 255, so the texel with alpha 8 (0.031)
        // keeps its colour. A clear texel takes the colour of the displaced sample but keeps its
        // own alpha, even where that sample is opaque.
        return c.a >= 0.01f ? c : rgb(c, w.r, w.g, w.b);
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, WarpAllDisplacesTheWholeImage)
{
    BlockImage image = ramps(4, 4, false);
    // A texel with its own alpha, to show that alpha moves along with the colour here; warpBehind
    // keeps it in place.
    image.argb[6] = 0x40FF00FFu;
    Table table;
    table.pixelBlocks = FilterBlocks::warpAll;
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "texture1", "warpParams"};
    table.images = {{0, image}, {1, noiseImage()}};
    // A negative strength turns the shift round, to the left and down, and strength 0 must return
    // the image unchanged.
    table.cases = {{"none", {pixelUniform(CONST_WARP_PARAMS, 0, 0, 0, 0)}},
                   {"half strength", {pixelUniform(CONST_WARP_PARAMS, 0.5f, 0, 0.3f, 0.1f)}},
                   {"backwards", {pixelUniform(CONST_WARP_PARAMS, -1, 0, 0, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const Texel noise = noiseImage().sample(0, 0);
        return image.sample(uvAt(px) + warpOffset(row, noise.r), uvAt(py) + warpOffset(row, noise.g));
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, MotionBlurAddsEightTapsAlongTheLineFromTheCentre)
{
    const BlockImage image = ramps(2, 2, false);
    Table table;
    table.pixelBlocks = FilterBlocks::motionBlur;
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "motionblurOffset", "blurOffset"};
    table.images = {{0, image}};
    // A positive step samples away from the centre and a negative one towards it. In the first
    // case u 0.5 steps by 0.5 * 0.05 = 0.025 and its eighth tap is at 0.7. In the second u 1 steps
    // by -0.055 and ends at 0.56, with v unchanged.
    table.cases = {
        {"from the corner",
         {pixelUniform(CONST_MOTIONBLUR_OFFSET, 0, 0, 0, 0), pixelUniform(CONST_BLUR_OFFSET, 0.05f, 0.05f, 0, 0)}},
        {"from the middle, across",
         {pixelUniform(CONST_MOTIONBLUR_OFFSET, 0.5f, 0.5f, 0, 0), pixelUniform(CONST_BLUR_OFFSET, -0.11f, 0, 0, 0)}},
        {"still",
         {pixelUniform(CONST_MOTIONBLUR_OFFSET, 0.3f, 0.2f, 0, 0), pixelUniform(CONST_BLUR_OFFSET, 0, 0, 0, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const float u = uvAt(px), v = uvAt(py);
        // The step grows with the distance from the centre, so a pixel at the centre is not
        // blurred at all.
        const float su = (u - row.value(CONST_MOTIONBLUR_OFFSET, 0)) * row.value(CONST_BLUR_OFFSET, 0);
        const float sv = (v - row.value(CONST_MOTIONBLUR_OFFSET, 1)) * row.value(CONST_BLUR_OFFSET, 1);
        Texel c = scaled(image.sample(u, v), 0.2f);
        // Counting from 1 leaves out the pixel itself, which already has its 0.2; eight taps of
        // 0.1 bring the sum to 1.
        for (int k = 1; k <= 8; ++k)
            c = plus(c, image.sample(u + k * su, v + k * sv), 0.1f);
        return c;
    };
    runTable(table);
}

namespace {

// The 15-tap gaussian: the centre weight, then seven for the taps either side.
const std::vector<float> kGaussianWeights = {0.1f, 0.05f, 0.2f, 0.02f, 0.15f, 0.03f, 0.12f, 0.06f};

// The formula of both passes: horizontal moves the taps by the first component of the offset
// uniform, vertical by the second. The test weights add up to 1.36 and not to 1, so bright areas
// may exceed 1, and they neither rise nor fall steadily, so taps in the wrong order show.
Texel gaussianOf(const BlockImage& image, const BlockCase& row, float u, float v, bool horizontal)
{
    const float z = row.value(CONST_GAUSSIAN_OFFSET, 2), w = row.value(CONST_GAUSSIAN_OFFSET, 3);
    const float du = horizontal ? row.value(CONST_GAUSSIAN_OFFSET, 0) : 0.0f;
    const float dv = horizontal ? 0.0f : row.value(CONST_GAUSSIAN_OFFSET, 1);
    // Each tap goes through the threshold before it is weighted; doing it on the sum would give
    // another result. With threshold 0.25 and width 0.5 a channel of 0.5 becomes 0.5, and 0.75 or
    // more becomes 1. The width is a divisor and must not be 0, so the case without a threshold
    // uses 0 and 1.
    const auto ramp = [z, w](const Texel& t) {
        return Texel{clamp01((t.r - z) / w), clamp01((t.g - z) / w), clamp01((t.b - z) / w), t.a};
    };
    const Texel centre = image.sample(u, v);
    Texel g = scaled(ramp(centre), row.value(CONST_GAUSSIAN_PARAMS, 0));
    for (int k = 1; k <= 7; ++k) {
        // The weights are packed four to a register: tap 5 reads component 1 of register 1, which
        // is 0.03. The same weight serves the taps on both sides.
        const float weight = row.value(CONST_GAUSSIAN_PARAMS, k % 4, k / 4);
        g = plus(g, ramp(image.sample(u + k * du, v + k * dv)), weight);
        g = plus(g, ramp(image.sample(u - k * du, v - k * dv)), weight);
    }
    g.a = centre.a;
    return g;
}

}  // namespace

TEST_F(ShaderBlocksTest, GaussianWeighsFifteenThresholdedTapsEachWay)
{
    const BlockImage image = speckles(8, 8);
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        Table table;
        table.pixelBlocks = [horizontal](ProgramComposer& program) { FilterBlocks::gaussian(program, horizontal); };
        table.uniforms = {"mvpMatrix", "acolor", "texture0", "gaussianOffset", "gaussianParams"};
        table.images = {{0, image}};
        const BlockUniform weights = {1, CONST_GAUSSIAN_PARAMS, kGaussianWeights};
        // The second case gives the two axes different offsets, one and two texels, so a pass that
        // reads the other axis's offset fails.
        table.cases = {{"no threshold", {pixelUniform(CONST_GAUSSIAN_OFFSET, 0.125f, 0.125f, 0, 1), weights}},
                       {"above a quarter over a half",
                        {pixelUniform(CONST_GAUSSIAN_OFFSET, 0.125f, 0.25f, 0.25f, 0.5f), weights}}};
        table.formula = [&image, horizontal](const BlockCase& row, float px, float py) {
            return gaussianOf(image, row, uvAt(px), uvAt(py), horizontal);
        };
        runTable(table);
    }
}

TEST_F(ShaderBlocksTest, BloomScreensTheScaledSourceOverTheScaledImage)
{
    const BlockImage image = ramps(4, 4, false);
    BlockImage source = ramps(2, 2, false);
    // Reversed, the source is bright where the image is dark, so the two cannot be mistaken for
    // each other.
    std::reverse(source.argb.begin(), source.argb.end());
    Table table;
    table.pixelBlocks = [](ProgramComposer& program) {
        // base has to come first, since bloom works on the colour it leaves.
        PixelBlocks::base(program);
        FilterBlocks::bloom(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "texture2", "bloomParams", "bloomColor"};
    table.images = {{0, image}, {2, source}};
    // The first two components divide the uv the source is sampled at, the third scales the image
    // and the fourth the source. With a divisor of 2, the right edge of the quad reads the middle
    // of the source.
    table.cases = {
        {"plain mix", {pixelUniform(CONST_BLOOM_PARAMS, 1, 1, 1, 1), pixelUniform(CONST_BLOOM_COLOR, 1, 1, 1, 1)}},
        {"tinted, half image, source twice",
         {pixelUniform(CONST_BLOOM_PARAMS, 1, 1, 0.5f, 2), pixelUniform(CONST_BLOOM_COLOR, 1, 0.5f, 0.25f, 1)}},
        {"source at half size",
         {pixelUniform(CONST_BLOOM_PARAMS, 2, 2, 1, 0.5f), pixelUniform(CONST_BLOOM_COLOR, 0.8f, 1, 1, 1)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const float u = uvAt(px), v = uvAt(py);
        const Texel c = scaled(image.sample(u, v), row.value(CONST_BLOOM_PARAMS, 2));
        const Texel s = source.sample(u / row.value(CONST_BLOOM_PARAMS, 0), v / row.value(CONST_BLOOM_PARAMS, 1));
        const float k = row.value(CONST_BLOOM_PARAMS, 3);
        const float b[3] = {s.r * row.value(CONST_BLOOM_COLOR, 0) * k, s.g * row.value(CONST_BLOOM_COLOR, 1) * k,
                            s.b * row.value(CONST_BLOOM_COLOR, 2) * k};
        // The image gives way as the bloom grows: an image value of 0.3 under a bloom of 0.8 gives
        // 0.3 * 0.2 + 0.8 = 0.86. Doubled, the source can pass 1; the clamp then removes the image
        // entirely, where 1 - b would turn negative and subtract it.
        return rgb(c, c.r * (1 - clamp01(b[0])) + b[0], c.g * (1 - clamp01(b[1])) + b[1],
                   c.b * (1 - clamp01(b[2])) + b[2]);
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, DepthBloomGrowsTheBloomAndFadesTheImageWithNearbyDepth)
{
    const BlockImage image = ramps(4, 4, false);
    const BlockImage source = ramps(4, 4, false);
    BlockImage depth = BlockImage::solid(0x00000000u, 8, 8);
    // The depth sits in the alpha channel. As 37 and 256 have no common factor, the 64 texels get
    // 64 different values, and a tap at the wrong neighbour changes the sum.
    for (int i = 0; i < 64; ++i)
        depth.argb[static_cast<size_t>(i)] = static_cast<uint32_t>((i * 37) % 256) << 24;
    Table table;
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        FilterBlocks::depthBloom(program);
    };
    table.uniforms = {"mvpMatrix", "acolor",      "texture0",   "texture2",
                      "texture3",  "bloomParams", "bloomColor", "depthOffset"};
    table.images = {{0, image}, {2, source}, {3, depth}};
    // The third component of depthOffset weighs the sum of the five taps: 0.2 makes it their
    // average, while 0.4 doubles that, so the depth can pass 1.
    table.cases = {
        {"a fifth of five taps",
         {pixelUniform(CONST_BLOOM_PARAMS, 1, 1, 1, 0.5f), pixelUniform(CONST_BLOOM_COLOR, 1, 1, 1, 1),
          pixelUniform(CONST_DEPTH_OFFSET, 0.125f, 0.125f, 0.2f, 0)}},
        {"deeper, tinted",
         {pixelUniform(CONST_BLOOM_PARAMS, 1, 1, 0.75f, 1), pixelUniform(CONST_BLOOM_COLOR, 0.5f, 1, 0.25f, 1),
          pixelUniform(CONST_DEPTH_OFFSET, 0.25f, 0.125f, 0.4f, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        // Depth and bloom source share the divided uv, while the image below is sampled at the
        // plain one.
        const float u = uvAt(px) / row.value(CONST_BLOOM_PARAMS, 0), v = uvAt(py) / row.value(CONST_BLOOM_PARAMS, 1);
        const float dx = row.value(CONST_DEPTH_OFFSET, 0), dy = row.value(CONST_DEPTH_OFFSET, 1);
        const float d = (depth.sample(u, v).a + depth.sample(u + dx, v).a + depth.sample(u - dx, v).a +
                         depth.sample(u, v + dy).a + depth.sample(u, v - dy).a) *
                        row.value(CONST_DEPTH_OFFSET, 2);
        // The image fades as the depth grows: at 0.4 it keeps 0.6 of its scaled colour. Beyond 1
        // the factor turns negative, and the formula leaves it so.
        const Texel c = scaled(image.sample(uvAt(px), uvAt(py)), row.value(CONST_BLOOM_PARAMS, 2) * (1 - d));
        const Texel s = source.sample(u, v);
        // Up to a depth of 0.5 the source's strength counts in full, then it runs out towards 1.5
        // while the depth itself takes over. With strength 0.5 a depth of 0.4 gives 0.4 + 0.5 =
        // 0.9; with strength 1 a depth of 1.2 gives 1.2 + 0.3 = 1.5.
        const float grow = d + clamp01(1.5f - d) * row.value(CONST_BLOOM_PARAMS, 3);
        const float b[3] = {s.r * row.value(CONST_BLOOM_COLOR, 0) * grow, s.g * row.value(CONST_BLOOM_COLOR, 1) * grow,
                            s.b * row.value(CONST_BLOOM_COLOR, 2) * grow};
        return rgb(c, c.r * (1 - clamp01(b[0])) + b[0], c.g * (1 - clamp01(b[1])) + b[1],
                   c.b * (1 - clamp01(b[2])) + b[2]);
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, ProgressGrayLeavesColourInsideTheProgressOnly)
{
    const BlockImage image = ramps(4, 4, false);
    Table table;
    // The quad's own position across it is its uv here.
    table.vertexStage = [](ProgramComposer& program) {
        VertexBlocks::modelPosition(program);
        VertexBlocks::transform(program);
        VertexBlocks::diffuse(program, -1, false);
        program.vs.input(1, "vec2");
        program.varying("vec4", "vUV");
        program.vs.line("vUV = vec4(POSITION1, POSITION1);");
    };
    table.uvType = "vec4";
    // The varying holds two uv pairs, so base must be told to sample with the first; the second is
    // the position across the quad.
    table.uvExpression = "vUV.xy";
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        FilterBlocks::progressGray(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "texture0", "colortest", "grayParams"};
    table.images = {{0, image}};
    const BlockUniform luma = pixelUniform(CONST_GRAY_PARAMS, 0.299f, 0.587f, 0.114f, 0);
    // Here the third component of colortest is the progress across and the fourth the progress up,
    // unlike in the colour test, where the fourth is an alpha limit.
    table.cases = {{"half across, all the way up", {luma, pixelUniform(CONST_COLORTEST, 0, 0, 0.5f, 1)}},
                   {"all across, a quarter up", {luma, pixelUniform(CONST_COLORTEST, 0, 0, 1, 0.25f)}},
                   {"nothing yet", {luma, pixelUniform(CONST_COLORTEST, 0, 0, 0, 0)}}};
    table.formula = [&](const BlockCase& row, float px, float py) {
        const float u = uvAt(px), v = uvAt(py);
        const Texel t = image.sample(u, v);
        // Both conditions must hold for k to be 1. As v grows downwards, 1 - v is the height above
        // the lower edge, so a quarter up keeps colour where v is at least 0.75. With both at 0
        // the whole image is gray, because pixel centres lie inside the quad's edges.
        const float k = step(u, row.value(CONST_COLORTEST, 2)) * step(1 - v, row.value(CONST_COLORTEST, 3));
        const float g = gray(t, row);
        return rgb(t, t.r * k + g * (1 - k), t.g * k + g * (1 - k), t.b * k + g * (1 - k));
    };
    runTable(table);
}
