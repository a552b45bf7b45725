// The 3D shading blocks in the table harness: distance fog, vertical fog and
// the lamp, over a quad whose world position changes from pixel to pixel, so
// every sample point checks the formula at its own distance or height.
#include "ShaderBlockHarness.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/QXShaderConstants.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/VertexBlocks.h"

namespace {

// The leading 1 sends the value to the pixel stage; the world matrices below carry 0 there, for
// the vertex stage.
BlockUniform pixelUniform(int id, float x, float y, float z, float w)
{
    return {1, id, {x, y, z, w}};
}

float clamp01(float value)
{
    return std::min(std::max(value, 0.0f), 1.0f);
}

// Blends towards the row's colour uniform: f 0 returns the texel and f 1 the colour, while alpha
// stays the texel's own. With a colour value of 1 and f 0.5, a channel of 0.5 becomes 0.5 * 0.5 +
// 1 * 0.5 = 0.75.
Texel mix(const Texel& t, const BlockCase& row, int colourId, float f)
{
    return {t.r * (1 - f) + row.value(colourId, 0) * f, t.g * (1 - f) + row.value(colourId, 1) * f,
            t.b * (1 - f) + row.value(colourId, 2) * f, t.a};
}

// The quad's pixels as world points (px, py, 0), and as (px, 0, py): height
// growing down the target.
const BlockUniform kFlatWorld = {0, CONST_WORLD_MATRIX, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// The second row sends the position's y to world z and the third drops its z, so the position (10,
// 24) becomes the world point (10, 0, 24), at height 24.
const BlockUniform kUprightWorld = {0, CONST_WORLD_MATRIX, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}};

// One colour for the whole image, so the uv does not matter, and three different channel values
// (128, 96 and 64 of 255), so swapped channels would show.
const BlockImage kGrey = BlockImage::solid(0xFF806040u);

// Where the quad's position lands at the pixel the harness names by its
// centre: the device keeps Direct3D 9's pixel centres on whole coordinates.
float world(float centre)
{
    // A pixel named 30.5 thus has the world coordinate 30; without the half, the expected
    // distances and heights would be off.
    return centre - 0.5f;
}

}  // namespace

TEST_F(ShaderBlocksTest, DistanceFogMixesByTheDistanceFromTheCameraPastTheStart)
{
    Table table;
    table.vertexStage = [](ProgramComposer& program) {
        plainVertexStage(program);
        VertexBlocks::worldPosition(program);
    };
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        PixelBlocks::fogFactor(program);
        PixelBlocks::applyFog(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "worldMatrix", "texture0", "cameraPos", "fogParams", "fogColor"};
    table.images = {{0, kGrey}};
    const BlockUniform red = pixelUniform(CONST_FOG_COLOR, 1, 0, 0, 0);
    // The formula reads the start from the first component and the length of the ramp from the
    // third. At world (30, 40) the first case has distance 50 and the factor (50 - 10) / 60 =
    // 0.67. In the second the camera stays at least 10 away, so the factor is at least 0.33. The
    // off values start the fog so far out that the factor stays 0.
    table.cases = {
        {"from 10 over 60, camera at the corner",
         {kFlatWorld, red, pixelUniform(CONST_CAMERA_POS, 0, 0, 0, 0), pixelUniform(CONST_FOG_PARAMS, 10, 70, 60, 1)}},
        {"from 0 over 30, camera in the middle above",
         {kFlatWorld, red, pixelUniform(CONST_CAMERA_POS, 32, 32, 10, 0),
          pixelUniform(CONST_FOG_PARAMS, 0, 30, 30, 1)}},
        {"the setter's off values",
         {kFlatWorld, red, pixelUniform(CONST_CAMERA_POS, 0, 0, 0, 0),
          pixelUniform(CONST_FOG_PARAMS, 100000, 0, 1, 1)}},
    };
    table.formula = [](const BlockCase& row, float px, float py) {
        const Texel t = kGrey.sample(0, 0);
        const float dx = world(px) - row.value(CONST_CAMERA_POS, 0);
        const float dy = world(py) - row.value(CONST_CAMERA_POS, 1);
        const float dz = -row.value(CONST_CAMERA_POS, 2);
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float f = clamp01((distance - row.value(CONST_FOG_PARAMS, 0)) / row.value(CONST_FOG_PARAMS, 2));
        return mix(t, row, CONST_FOG_COLOR, f);
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, VerticalFogMixesByTheDepthBelowTheTop)
{
    Table table;
    table.vertexStage = [](ProgramComposer& program) {
        plainVertexStage(program);
        VertexBlocks::worldPosition(program);
    };
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        PixelBlocks::verticalFogFactor(program);
        PixelBlocks::applyVerticalFog(program);
    };
    table.uniforms = {"mvpMatrix", "acolor", "worldMatrix", "texture0", "vfogParams", "vfogColor"};
    table.images = {{0, kGrey}};
    const BlockUniform blue = pixelUniform(CONST_VFOG_COLOR, 0, 0.2f, 1, 0);
    // With top 40 and depth 32, height 24 gives (40 - 24) / 32 = 0.5, and heights of 8 or less
    // take the full fog colour. A top of -5 lies under the whole quad, so the factor clamps to 0
    // and the image stays.
    table.cases = {
        {"top 40, depth 32", {kUprightWorld, blue, pixelUniform(CONST_VFOG_PARAMS, 0, 40, 32, 1)}},
        {"top 64, depth 8", {kUprightWorld, blue, pixelUniform(CONST_VFOG_PARAMS, 0, 64, 8, 1)}},
        {"top below the quad", {kUprightWorld, blue, pixelUniform(CONST_VFOG_PARAMS, 0, -5, 10, 1)}},
    };
    table.formula = [](const BlockCase& row, float, float py) {
        const float f = clamp01((row.value(CONST_VFOG_PARAMS, 1) - world(py)) / row.value(CONST_VFOG_PARAMS, 2));
        return mix(kGrey.sample(0, 0), row, CONST_VFOG_COLOR, f);
    };
    runTable(table);
}

TEST_F(ShaderBlocksTest, LampAddsItsColourFadingToNothingAtItsRange)
{
    Table table;
    table.vertexStage = [](ProgramComposer& program) {
        plainVertexStage(program);
        VertexBlocks::worldNormal(program, 2);
        VertexBlocks::worldPosition(program);
    };
    table.pixelBlocks = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        PixelBlocks::directionalLight(program);
        // The lamp comes before applyLight so that it joins the light from directionalLight before
        // that is put on the image.
        PixelBlocks::lamp(program);
        PixelBlocks::applyLight(program);
    };
    table.uniforms = {"mvpMatrix",    "acolor",       "worldMatrix", "texture0", "lightDir",
                      "lightDiffuse", "lightAmbient", "lampPos",     "lampColor"};
    const BlockImage white = BlockImage::solid(0xFFFFFFFFu);
    table.images = {{0, white}};
    // Facing the quad's normal (0, 0, 1), the light has a cosine of 1, so the formula takes the
    // diffuse colour whole.
    const BlockUniform light = pixelUniform(CONST_LIGHT_DIR, 0, 0, 1, 0);
    const BlockUniform diffuse = pixelUniform(CONST_LIGHT_DIFFUSE, 0.3f, 0.3f, 0.3f, 0);
    const BlockUniform ambient = pixelUniform(CONST_LIGHT_AMBIENT, 0.1f, 0.1f, 0.1f, 0);
    table.cases = {
        {"in the middle, reach 24",
         {kFlatWorld, light, diffuse, ambient, pixelUniform(CONST_LAMP_POS, 32, 32, 0, 24),
          pixelUniform(CONST_LAMP_COLOR, 0.5f, 0.25f, 0, 0)}},
        {"at a corner, reach 90",
         {kFlatWorld, light, diffuse, ambient, pixelUniform(CONST_LAMP_POS, 0, 64, 0, 90),
          pixelUniform(CONST_LAMP_COLOR, 0, 0.4f, 0.6f, 0)}},
    };
    table.formula = [](const BlockCase& row, float px, float py) {
        const float dx = world(px) - row.value(CONST_LAMP_POS, 0);
        const float dy = world(py) - row.value(CONST_LAMP_POS, 1);
        // The fade is linear: with reach 24, a point 12 away gets 1 - 12 / 24 = 0.5 and a red of
        // 0.3 + 0.1 + 0.5 * 0.5 = 0.65, and from 24 on the lamp adds nothing. Quad and lamp both
        // lie at z 0, so a third difference is not needed.
        const float reach = 1 - clamp01(std::sqrt(dx * dx + dy * dy) / row.value(CONST_LAMP_POS, 3));
        Texel out{0, 0, 0, 1};
        float* channels[3] = {&out.r, &out.g, &out.b};
        // The image is white, so the product of texel and light is the light sum itself.
        for (int c = 0; c < 3; ++c)
            *channels[c] = row.value(CONST_LIGHT_DIFFUSE, c) + row.value(CONST_LIGHT_AMBIENT, c) +
                           row.value(CONST_LAMP_COLOR, c) * reach;
        return out;
    };
    runTable(table);
}
