// Shapes drawn through the device into the image tests' 64 x 64 render
// texture and read back: a shape cut by a mask shape, and fixed-width lines
// that keep their pixel width whatever the camera's distance.
#include "images/ImageTestSupport.h"

#include <cmath>
#include <vector>

#include "display/QXDraw2D.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "tests/support/TestModules.h"
#include "world/QXShape3D.h"
#include "world/QXShapeFixed3D.h"
#include "world/WorldModule.h"

namespace {

bool isRed(uint32_t c)
{
    return red(c) > 200 && green(c) < 60 && blue(c) < 60;
}

class ShapePixelTest : public ImagePixelTest {
protected:
    void SetUp() override
    {
        registerWorldModule(testModules());
        ImagePixelTest::SetUp();
    }
};

TEST_F(ShapePixelTest, MaskedShapeShowsOnlyWhereTheMaskDrew)
{
    QXShape mask;
    mask.drawCircle(QXPoint(32, 32), 16, true, 6);
    auto* square = new QXShape();
    objects.push_back(square);
    square->setPenColor(1, 0, 0, 1);
    square->drawRect(QXPoint(0, 0), QXPoint(64, 64));
    square->setMask(&mask);
    root->addChild(square);
    frame();
    // The expected picture: red inside the circle, the background outside;
    // pixels within two of the rim may go either way.
    int wrong = 0;
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x) {
            const float d = std::hypot(x + 0.5f - 32.0f, y + 0.5f - 32.0f);
            if (std::fabs(d - 16.0f) < 2.0f)
                continue;
            if (isRed(pixel(x, y)) != (d < 16.0f))
                ++wrong;
        }
    }
    if (wrong)
        dump("shape_mask");
    EXPECT_EQ(wrong, 0);
    // Without the mask the whole square shows.
    square->setMask(nullptr);
    frame();
    EXPECT_TRUE(isRed(pixel(2, 2)));
}

// A chain of masks a script makes as long as it likes (each shape masked by
// the next) is drawn only so many masks deep: each mask drawn is a draw
// call, and the walk stops after 64 of them instead of recursing down the
// whole chain until the stack overflows.
TEST_F(ShapePixelTest, ALongChainOfMasksIsDrawnOnlySoDeep)
{
    const int links = 1000;
    std::vector<QXShape*> chain;
    for (int i = 0; i < links; ++i) {
        auto* shape = new QXShape();
        objects.push_back(shape);
        shape->setPenColor(1, 0, 0, 1);
        shape->drawRect(QXPoint(0, 0), QXPoint(64, 64));
        if (!chain.empty()) {
            ASSERT_TRUE(chain.back()->setMask(shape));
        }
        chain.push_back(shape);
    }
    root->addChild(chain.front());
    frame();
    EXPECT_TRUE(isRed(pixel(32, 32)));

    QXRenderStateStack stack;
    QXContext::instance->beginFrame();
    drawShape(chain.front(), &stack, false);
    QXContext::instance->endFrame();
    EXPECT_EQ(stack.drawCalls, 1 + 64);
}

// Rows of the column x that are red.
int redRows(const ImagePixelTest& test, const QXBitmapData& shot, int x)
{
    int n = 0;
    for (int y = 0; y < kTargetSize; ++y)
        n += isRed(shot.getPixel(x, y)) ? 1 : 0;
    return n;
}

TEST_F(ShapePixelTest, FixedLinesKeepTheirPixelWidthAtAnyDistance)
{
    QXCamera& camera = QXCamera::sceneCamera();
    const QXCamera saved = camera;
    auto* line = new QXShapeFixed3D();
    objects.push_back(line);
    line->setPenColor(1, 0, 0, 1);
    line->setPenSize(6);
    line->drawLine3D(QXVector3(-1000, 0, 0), QXVector3(1000, 0, 0));
    root->addChild(line);
    const QXVector3 up(0, 1, 0);
    int widths[2];
    const float distances[2] = {100.0f, 400.0f};
    for (int i = 0; i < 2; ++i) {
        camera.lookAt(0, 0, distances[i], 0, 0, 0, &up);
        camera.perspective(60.0f, kTargetSize, kTargetSize, 1.0f, 5000.0f);
        frame();
        widths[i] = redRows(*this, shot, 32);
        if (widths[i] == 0)
            dump("fixed_line");
    }
    EXPECT_GE(widths[0], 5);
    EXPECT_LE(widths[0], 7);
    EXPECT_EQ(widths[0], widths[1]);

    // A plain 3D line of the same pen narrows with distance.
    auto* plain = new QXShape3D();
    objects.push_back(plain);
    plain->setPenColor(1, 0, 0, 1);
    plain->setPenSize(6);
    plain->drawLine3D(QXVector3(-1000, 0, 0), QXVector3(1000, 0, 0));
    root->removeChild(line);
    root->addChild(plain);
    int plainWidths[2];
    for (int i = 0; i < 2; ++i) {
        camera.lookAt(0, 0, distances[i], 0, 0, 0, &up);
        camera.perspective(60.0f, kTargetSize, kTargetSize, 1.0f, 5000.0f);
        frame();
        plainWidths[i] = redRows(*this, shot, 32);
    }
    EXPECT_GT(plainWidths[0], plainWidths[1]);
    camera = saved;
}

}  // namespace
