// The shader blocks tested one at a time: a block is composed into a program
// between a plain vertex stage and the pixel stage's start and finish, one
// quad is drawn with known uniforms and images, and read-back pixels are
// compared with the block's formula worked out here in C++ on the same
// inputs. A table of cases per block; the 3D families reuse the fixture.
#pragma once

#include "DeviceTestSupport.h"

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/shaders/ProgramComposer.h"

class QXDeclaration;
class QXIndexBuffer;
class QXProgram;
class QXTexture;
class QXVertexBuffer;

// One interleaved vertex: P0 position, P1 uv with a bone row in z, P2
// normal (or the nine grid's cell), P4 bone indices, P5 bone weights.
constexpr int kBlockFloatsPerVertex = 17;

struct BlockVertex {
    float x, y, z;
    float u, v, bone;
    float nx, ny, nz;
    float indices[4];
    float weights[4];
};

struct Corners {
    float x0, y0, x1, y1;
};

// A colour as the shaders see it, each channel 0..1.
struct Texel {
    float r, g, b, a;
};

// A small image whose texels the test knows: uploaded as a texture and
// sampled here as the device samples it with the point filter.
class BlockImage {
public:
    BlockImage(int width, int height, std::initializer_list<uint32_t> argbRows);
    // A w x h image of the one texel.
    static BlockImage solid(uint32_t argb, int width = 1, int height = 1);

    Texel at(int x, int y) const;
    // The texel the point filter picks at (u, v), wrapped or clamped.
    Texel sample(float u, float v) const;

    int width;
    int height;
    bool wrap = false;
    std::vector<uint32_t> argb;
};

// Constants set before the quad is drawn: vertex (stage 0) or pixel (stage
// 1), one or more vec4 rows from the constant id on.
struct BlockUniform {
    int stage;
    int id;
    std::vector<float> values;
};

struct BlockCase {
    std::string label;
    std::vector<BlockUniform> uniforms;
    // Component c (0..3 for x..w) of row `row` of the constant id.
    float value(int id, int c, int row = 0) const;
};

// The colour a block gives the pixel whose centre is (px, py) in target
// pixels, in the case given.
using BlockFormula = std::function<Texel(const BlockCase&, float px, float py)>;

// Matrices for row vectors: rows(...) lists the rows, the first three turn
// and the fourth moves.
QXMatrix3D rows(std::initializer_list<float> values);
// Sends every point to (x, y, z): what a world or shadow matrix does to a
// quad that should be lit, fogged or shadowed alike all over.
QXMatrix3D toPoint(float x, float y, float z);

class ShaderBlocksTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles and links the composed program, checks that it reads exactly
    // the uniforms named, and binds it with the pixel projection as
    // `mvpMatrix`.
    void build(const ProgramComposer& composed, const std::set<std::string>& uniforms);
    // Draws the quad clockwise on screen, every corner with the same normal,
    // bone row and skinning, uv 0..1 across it.
    void draw(const Corners& at, BlockVertex common, QXTexture* texture = nullptr);
    // The same quad in the vertex buffer, declaration and buffer bound.
    void uploadQuad(const Corners& at, BlockVertex common);

    void vertexVectors(int id, const float* values, int count = 1);
    void pixelVector(int id, float x, float y, float z, float w);
    void vertexMatrix(int id, const QXMatrix3D& m);

    // The channel values of a read-back pixel, each within one step of the
    // value worked out.
    static void expectColour(const QXBitmapData& shot, int x, int y, int red, int green, int blue);

    // A program with the plain vertex stage (position, uv, the draw's
    // colour) feeding a vec2 vUV.
    static void plainVertexStage(ProgramComposer& program);

    // The table-driven form. `pixelBlocks` adds the blocks under test after
    // PixelBlocks::start (uv from the vertex stage's vUV, c unset); the
    // draw's colour (PixelBlocks::diffuse) and finish follow. Images go to
    // the samplers of their index. For each case: clear to opaque black,
    // set `acolor` to white and then the case's uniforms, draw the quad and
    // compare every sample point, all four channels, with the formula
    // within `tolerance` levels.
    struct Table {
        std::function<void(ProgramComposer&)> vertexStage = plainVertexStage;
        const char* uvType = "vec2";
        const char* uvExpression = "vUV";
        std::function<void(ProgramComposer&)> pixelBlocks;
        std::set<std::string> uniforms;
        std::vector<std::pair<int, BlockImage>> images;
        std::vector<BlockCase> cases;
        BlockFormula formula;
        // The quad and its common vertex; the whole target by default.
        Corners quad = {0, 0, kTargetSize, kTargetSize};
        BlockVertex vertex = {0, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, {0, 0, 0, 0}};
        int tolerance = 2;
    };
    void runTable(const Table& table);
    // The centres of an 8 x 8 grid of pixels spread over the target.
    static std::vector<std::pair<int, int>> samplePoints();
    // The uv the quad over the whole target gives a pixel centre.
    static float uvAt(float pixel) { return pixel / kTargetSize; }

    QXTexture* upload(const BlockImage& image);

    QXDeclaration* declaration = nullptr;
    QXVertexBuffer* vertices = nullptr;
    QXIndexBuffer* indices = nullptr;
    QXTexture* white = nullptr;
    std::vector<QXProgram*> programs;
    const BlockVertex flat = {0, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, {0, 0, 0, 0}};
};
