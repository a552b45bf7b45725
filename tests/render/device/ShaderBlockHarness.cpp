/*
 * Draws quads with programs composed from shader blocks and compares the pixels with a formula
 * worked out on the CPU. SetUp makes the vertex layout, buffers and white texture; build compiles
 * a composed program, checks its active uniforms and makes it current, and the draw helpers rely
 * on that. runTable joins these steps: it builds once, then for each case sets constants, draws,
 * reads back and compares. BlockImage and BlockCase give the formula the same texels and constants
 * that the device was given.
 */
#include "ShaderBlockHarness.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "d3d9/D3D9Shim.h"
#include "render/QXDeclaration.h"
#include "render/QXIndexBuffer.h"
#include "render/QXRenderError.h"
#include "render/QXShaderConstants.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"
#include "render/d3d9/DirectX9Program.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/VertexBlocks.h"

namespace {

Texel texelOf(uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

int level(float channel)
{
    // Clamps as an 8-bit target does, then rounds to the nearest level: 0.5 gives 127.5 and so
    // 128, and 1.7 gives 255.
    return static_cast<int>(std::lround(std::min(std::max(channel, 0.0f), 1.0f) * 255.0f));
}

// The texel index the point filter picks along one axis.
int pick(float coordinate, int size, bool wrap)
{
    // Rounding down, not towards zero, keeps negative coordinates right. With size 4, -0.25 gives
    // index -1, which wraps to 3 or clamps to 0; 1.0 gives 4, which wraps to 0 or clamps to 3.
    int index = static_cast<int>(std::floor(coordinate * static_cast<float>(size)));
    if (wrap)
        return ((index % size) + size) % size;
    return std::min(std::max(index, 0), size - 1);
}

}  // namespace

BlockImage::BlockImage(int w, int h, std::initializer_list<uint32_t> texels) : width(w), height(h), argb(texels)
{
    // A short list is filled up with opaque black and a long one is cut, so at() finds a texel for
    // each x and y inside the image.
    argb.resize(static_cast<size_t>(width) * height, 0xFF000000u);
}

BlockImage BlockImage::solid(uint32_t texel, int w, int h)
{
    BlockImage image(w, h, {});
    std::fill(image.argb.begin(), image.argb.end(), texel);
    return image;
}

Texel BlockImage::at(int x, int y) const
{
    return texelOf(argb[static_cast<size_t>(y) * width + x]);
}

Texel BlockImage::sample(float u, float v) const
{
    return at(pick(u, width, wrap), pick(v, height, wrap));
}

// Looks the constant up in the case itself, four floats to a row, so row 1 and c 2 is float 6. The
// stage is not compared: if both stages set the same id, the first entry long enough wins. A
// missing value fails the test and yields 0, so the formula can still run on.
float BlockCase::value(int id, int c, int row) const
{
    for (const BlockUniform& uniform : uniforms)
        if (uniform.id == id && static_cast<size_t>(row * 4 + c) < uniform.values.size())
            return uniform.values[static_cast<size_t>(row * 4 + c)];
    ADD_FAILURE() << label << ": no value for constant " << id << " row " << row;
    return 0.0f;
}

// Writes the values in list order, so the list must not be longer than the matrix.
QXMatrix3D rows(std::initializer_list<float> values)
{
    QXMatrix3D m;
    int i = 0;
    for (float value : values)
        m.m[i++] = value;
    return m;
}

QXMatrix3D toPoint(float x, float y, float z)
{
    // With row vectors and w = 1, the three zero rows cancel the input position and the last row
    // alone remains, so every vertex lands on (x, y, z).
    return rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, x, y, z, 1});
}

void ShaderBlocksTest::SetUp()
{
    DeviceTest::SetUp();
    // The middle number is the offset in floats, the sum of the sizes before it: 0, 3, 6, 9, 13.
    // It must follow the field order of BlockVertex, which uploadQuad copies as raw floats.
    const int elements[5][3] = {{0, 0, QXContext::FLOAT3},
                                {1, 3, QXContext::FLOAT3},
                                {2, 6, QXContext::FLOAT3},
                                {4, 9, QXContext::FLOAT4},
                                {5, 13, QXContext::FLOAT4}};
    for (const auto& element : elements)
        ctx()->addDeclarationElement(element[0], element[1], element[2], 0);
    declaration = ctx()->createDeclaration();
    vertices = ctx()->createVertexBuffer(4, kBlockFloatsPerVertex);
    indices = ctx()->createIndexBuffer(6);
    // Two triangles sharing the diagonal from corner 0 to corner 2, in the corner order that
    // uploadQuad writes.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    indices->upload(quad, 0, 6);
    white = makeSolidTexture(0xFFFFFFFFu);
}

void ShaderBlocksTest::TearDown()
{
    // The current program is unbound before the programs are deleted, and the base class goes last
    // because it ends the device state these objects were made on.
    ctx()->setProgram(nullptr);
    for (QXProgram* program : programs) {
        program->dispose();
        delete program;
    }
    declaration->dispose();
    delete declaration;
    delete vertices;
    delete indices;
    DeviceTest::TearDown();
}

void ShaderBlocksTest::build(const ProgramComposer& composed, const std::set<std::string>& uniforms)
{
    const std::pair<std::string, std::string> texts = composed.texts();
    QXProgram* program = nullptr;
    try {
        program = ctx()->createProgram(texts.first.c_str(), texts.second.c_str());
    } catch (const QXRenderError& error) {
        FAIL() << error.what() << "\n" << texts.first << "\n" << texts.second;
    }
    // Stored before the checks below, so TearDown deletes the program even when one of them fails.
    programs.push_back(program);
    DirectX9Program* compiled = static_cast<DirectX9Program*>(program);
    std::vector<std::string> active;
    ASSERT_TRUE(D3D9Shim_GetActiveUniforms(ctx()->device, compiled->vertexShader, compiled->pixelShader, &active));
    // The sets must be equal: a uniform the compiler dropped as unused fails just as an unexpected
    // one does.
    EXPECT_EQ(std::set<std::string>(active.begin(), active.end()), uniforms);
    ctx()->setProgram(program);
    const QXMatrix3D projection = pixelProjection(kTargetSize, kTargetSize);
    ctx()->setProgramMatrix(0, CONST_MVP_MATRIX, &projection, 0);
}

void ShaderBlocksTest::uploadQuad(const Corners& at, BlockVertex common)
{
    const float corners[4][4] = {
        {at.x0, at.y0, 0, 0}, {at.x1, at.y0, 1, 0}, {at.x1, at.y1, 1, 1}, {at.x0, at.y1, 0, 1}};
    BlockVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        // The four corners differ only in position x, y and uv; depth and the remaining attributes
        // come from the common vertex and are therefore constant over the quad.
        quad[i] = common;
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].u = corners[i][2];
        quad[i].v = corners[i][3];
    }
    static_assert(sizeof(BlockVertex) == kBlockFloatsPerVertex * sizeof(float), "one float per element slot");
    vertices->upload(reinterpret_cast<const float*>(quad), 0, 4);
    ctx()->setDeclaration(declaration);
    ctx()->bindVertexBuffer(vertices, 0);
}

void ShaderBlocksTest::draw(const Corners& at, BlockVertex common, QXTexture* texture)
{
    uploadQuad(at, common);
    ctx()->bindTexture(0, texture ? texture : white, false, true);
    ctx()->drawIndexed(indices, 0, -1);
}

void ShaderBlocksTest::vertexVectors(int id, const float* values, int count)
{
    ctx()->setProgramVectors(0, id, values, count);
}

void ShaderBlocksTest::pixelVector(int id, float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    ctx()->setProgramVectors(1, id, values, 1);
}

void ShaderBlocksTest::vertexMatrix(int id, const QXMatrix3D& m)
{
    ctx()->setProgramMatrix(0, id, &m, 0);
}

// Allows one level of rounding per channel and does not look at alpha.
void ShaderBlocksTest::expectColour(const QXBitmapData& shot, int x, int y, int red, int green, int blue)
{
    const uint32_t c = shot.getPixel(x, y);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), red, 1) << "red at " << x << "," << y;
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), green, 1) << "green at " << x << "," << y;
    EXPECT_NEAR(static_cast<int>(c & 0xFF), blue, 1) << "blue at " << x << "," << y;
}

void ShaderBlocksTest::plainVertexStage(ProgramComposer& program)
{
    VertexBlocks::modelPosition(program);
    VertexBlocks::transform(program);
    VertexBlocks::passUV(program, "vec2");
    VertexBlocks::diffuse(program, -1, false);
}

QXTexture* ShaderBlocksTest::upload(const BlockImage& image)
{
    // createTexture receives a bare pointer, so the fixture keeps the bitmap in its own list and
    // it outlives this call.
    bitmaps.emplace_back(new QXBitmapData(image.width, image.height));
    QXBitmapData* pixels = bitmaps.back().get();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            pixels->setPixel(x, y, image.argb[static_cast<size_t>(y) * image.width + x]);
    QXTexture* texture = ctx()->createTexture(image.width, image.height, 0, false, false, pixels);
    textures.push_back(texture);
    return texture;
}

std::vector<std::pair<int, int>> ShaderBlocksTest::samplePoints()
{
    // For the 64-pixel target both axes run 3, 11, up to 59, which makes 64 points.
    std::vector<std::pair<int, int>> points;
    for (int y = 3; y < kTargetSize; y += kTargetSize / 8)
        for (int x = 3; x < kTargetSize; x += kTargetSize / 8)
            points.emplace_back(x, y);
    return points;
}

void ShaderBlocksTest::runTable(const Table& table)
{
    ProgramComposer program;
    table.vertexStage(program);
    PixelBlocks::start(program, table.uvType, table.uvExpression);
    table.pixelBlocks(program);
    // White by default, so the formulas need not know it is there.
    PixelBlocks::diffuse(program);
    PixelBlocks::finish(program);
    build(program, table.uniforms);
    // A fatal failure in build returns only from build, so it has to be checked here before
    // drawing without a valid program.
    if (HasFatalFailure())
        return;
    std::vector<std::pair<int, QXTexture*>> bound;
    for (const auto& image : table.images)
        bound.emplace_back(image.first, upload(image.second));

    for (const BlockCase& row : table.cases) {
        SCOPED_TRACE(row.label);
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        // Set ahead of the row's own constants so that a row can still replace it. No other
        // constant gets a default here, so a row lists whatever else its blocks read.
        const float opaqueWhite[4] = {1, 1, 1, 1};
        vertexVectors(CONST_ACOLOR, opaqueWhite);
        for (const BlockUniform& uniform : row.uniforms)
            ctx()->setProgramVectors(uniform.stage, uniform.id, uniform.values.data(),
                                     static_cast<int>(uniform.values.size() / 4));
        uploadQuad(table.quad, table.vertex);
        // Sampler 0 reads white unless the table puts an image there.
        ctx()->bindTexture(0, white, false, true);
        // bound was filled in the order of table.images, so index i names the same image in both.
        // The wrap flag is the one BlockImage::sample uses, which keeps device and formula alike
        // at the edges.
        for (size_t i = 0; i < bound.size(); ++i)
            ctx()->bindTexture(bound[i].first, bound[i].second, table.images[i].second.wrap, true);
        ctx()->drawIndexed(indices, 0, -1);
        const QXBitmapData shot = readBack(target);
        int mismatches = 0;
        for (const auto& point : samplePoints()) {
            // The half moves the point to the pixel centre, where the device evaluates the quad:
            // pixel 3 becomes 3.5.
            const Texel want =
                table.formula(row, static_cast<float>(point.first) + 0.5f, static_cast<float>(point.second) + 0.5f);
            const uint32_t got = shot.getPixel(point.first, point.second);
            const int gotLevels[4] = {static_cast<int>((got >> 16) & 0xFF), static_cast<int>((got >> 8) & 0xFF),
                                      static_cast<int>(got & 0xFF), static_cast<int>(got >> 24)};
            const int wantLevels[4] = {level(want.r), level(want.g), level(want.b), level(want.a)};
            // The count goes up only for a channel beyond the tolerance. The first 8 are reported
            // one by one, and the total is checked after the loop.
            for (int c = 0; c < 4; ++c)
                if (std::abs(gotLevels[c] - wantLevels[c]) > table.tolerance && ++mismatches <= 8)
                    ADD_FAILURE() << "channel "
                                  << "rgba"[c] << " at " << point.first << "," << point.second << ": got "
                                  << gotLevels[c] << ", the formula gives " << wantLevels[c];
        }
        EXPECT_EQ(mismatches, 0) << "channels off by more than " << table.tolerance << " levels";
    }
}
