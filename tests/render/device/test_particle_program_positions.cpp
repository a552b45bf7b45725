// The direction-aligned particle programs' output positions on the real
// device, captured with transform feedback (PositionCapture). A particle
// whose direction has no length on screen (one that does not move, or one
// moving straight at the camera) has nothing to be aligned with: its quad
// must stay a finite zero-area one at the particle, never NaN positions,
// which some drivers drop and others draw anywhere.
#include "DeviceTestSupport.h"
#include "PositionCapture.h"

#include <cstdint>
#include <string>
#include <vector>

#include "render/QXDeclarationCache.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgramCache.h"
#include "render/QXShaderConstants.h"
#include "render/QXVertexBuffer.h"

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

constexpr float kHalfWidth = 5.0f;
constexpr float kLength = 12.0f;

struct Point {
    float x, y;
};

struct DirectionCase {
    const char* label;
    float direction[3];
    // Where the half width pushes vertex 1 across the direction on screen;
    // vertex 0 and 3 go the other way.
    Point offset;
};

class ParticleProgramPositionTest : public DeviceTest {
protected:
    void TearDown() override
    {
        PositionCapture::disarm();
        delete vertices;
        delete texcoords;
        delete indices;
        DeviceTest::TearDown();
    }

    // One streak quad as the particle system writes it: vertices 0 and 1 at
    // the head, 2 and 3 at the tail, the direction and signed half width in
    // the parameter, on a view that maps view space onto target pixels.
    void drawStreak(int programId, const DirectionCase& c, const Point head, const Point tail)
    {
        if (!vertices) {
            vertices = ctx()->createVertexBuffer(4, 11);
            texcoords = ctx()->createVertexBuffer(4, 3);
            indices = ctx()->createIndexBuffer(6);
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            indices->upload(quad, 0, 6);
            // u, v, and the bone's first row 0.
            const float uvw[12] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0};
            texcoords->upload(uvw, 0, 4);
        }
        const Point corners[4] = {head, head, tail, tail};
        const float widths[4] = {-kHalfWidth, kHalfWidth, kHalfWidth, -kHalfWidth};
        std::vector<float> data;
        for (int v = 0; v < 4; ++v) {
            // Position, white, then the direction and the signed half width.
            data.insert(data.end(), {corners[v].x, corners[v].y, 0.5f, 1, 1, 1, 1});
            data.insert(data.end(), {c.direction[0], c.direction[1], c.direction[2], widths[v]});
        }
        vertices->upload(data.data(), 0, 4);

        ctx()->setDeclaration(QXDeclarationCache::instance()->getDeclaration(40));
        ctx()->bindVertexBuffer(vertices, 0);
        ctx()->bindVertexBuffer(texcoords, 1);
        ctx()->setProgram(QXProgramCache::instance()->getProgram(programId));
        const QXMatrix3D identity;
        const QXMatrix3D projection = pixelProjection(kTargetSize, kTargetSize);
        ctx()->setProgramMatrix(0, CONST_WORLD_VIEW_MATRIX, &identity, 0);
        ctx()->setProgramMatrix(0, CONST_PROJ_MATRIX, &projection, 0);
        ctx()->setProgramMatrix(0, CONST_PARTICLE_DIR_MATRIX, &identity, 0);
        const float scale[4] = {1, 1, 1, 1};
        ctx()->setProgramVectors(0, CONST_PARTICLE_SCALE, scale, 1);
        const float colour[4] = {1, 1, 1, 1};
        ctx()->setProgramVectors(0, CONST_ACOLOR, colour, 1);
        // The bone of the carried variants leaves the position where it is.
        const float boneRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        ctx()->setProgramVectors(0, CONST_BONE_MATRICES, boneRows, 3);
        const float colourTest[4] = {0.5f, 1.0f, 0.0f, 1.01f};
        ctx()->setProgramVectors(1, CONST_COLORTEST, colourTest, 1);
        ctx()->bindTexture(0, makeSolidTexture(0xFFFFFFFF), false, true);
        ctx()->drawIndexed(indices, 0, 2);
    }

    QXVertexBuffer* vertices = nullptr;
    QXVertexBuffer* texcoords = nullptr;
    QXIndexBuffer* indices = nullptr;
};

}  // namespace

TEST_F(ParticleProgramPositionTest, ParticlesWithNoDirectionOnScreenCollapseToFinitePositionsOthersKeepTheirWidth)
{
    const DirectionCase cases[] = {
        {"still particle", {0, 0, 0}, {0, 0}},
        {"moving straight at the camera", {0, 0, 1}, {0, 0}},
        {"moving along x", {1, 0, 0}, {0, -kHalfWidth}},
        {"moving along y, not unit length", {0, 3, 0}, {kHalfWidth, 0}},
    };
    // Plain and colour-tested, free and carried by one bone.
    const int programs[] = {510, 512, 530, 532};
    const Point particle = {32, 28};
    for (int programId : programs) {
        for (const DirectionCase& c : cases) {
            SCOPED_TRACE(std::to_string(programId) + ", " + c.label);
            // The head and tail lie along the direction's screen part; a
            // direction with none leaves both at the particle.
            const Point along = {c.direction[0] != 0 ? kLength / 2 : 0, c.direction[1] != 0 ? kLength / 2 : 0};
            const Point head = {particle.x + along.x, particle.y + along.y};
            const Point tail = {particle.x - along.x, particle.y - along.y};

            PositionCapture::arm();
            drawStreak(programId, c, head, tail);
            ASSERT_FALSE(PositionCapture::armed()) << "the quad reached GL as one indexed draw";
            ASSERT_EQ(PositionCapture::primitives(), 2u);
            EXPECT_EQ(PositionCapture::nonFinite(), 0);

            // Triangles 0 1 2 and 0 2 3: the quad's vertex behind each
            // captured one, and which way its half width pushes it.
            const int quadVertex[6] = {0, 1, 2, 0, 2, 3};
            const float side[4] = {-1, 1, 1, -1};
            const std::vector<float>& p = PositionCapture::positions();
            for (int i = 0; i < 6; ++i) {
                const int v = quadVertex[i];
                const Point start = v < 2 ? head : tail;
                // The device hands GL clip y mirrored, so that the target's
                // top row is its first, and each vertex moved half a pixel
                // right and down, so that pixel centres lie where Direct3D
                // puts them.
                const float* clip = &p[static_cast<size_t>(i) * 4];
                const float x = (clip[0] / clip[3] + 1.0f) * kTargetSize / 2.0f - 0.5f;
                const float y = (clip[1] / clip[3] + 1.0f) * kTargetSize / 2.0f - 0.5f;
                EXPECT_NEAR(x, start.x + side[v] * c.offset.x, 1e-3f) << "vertex " << v;
                EXPECT_NEAR(y, start.y + side[v] * c.offset.y, 1e-3f) << "vertex " << v;
            }
        }
    }
}
