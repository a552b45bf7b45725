// The outline program's output positions on the real device, captured with
// GL's transform feedback (PositionCapture). Box edges whose direction has no
// length on screen (a flat box's depth edges, or edges seen end-on) must give
// finite positions: a NaN position is dropped by some drivers and drawn
// anywhere by others.
#include "tests/render/device/DeviceTestSupport.h"
#include "tests/render/device/PositionCapture.h"

#include <cmath>
#include <vector>

#include "display/QXRenderStateStack.h"
#include "display/QXStage.h"
#include "model/QXObj3D.h"
#include "render/QXCamera.h"
#include "render/scene/QXDebugBounds.h"

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

// A pixel of the target is a pixel of the line, as the stage says.
class DebugBoundsDeviceTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        stage.setWidth(static_cast<float>(kTargetSize));
        stage.setHeight(static_cast<float>(kTargetSize));
        QXCamera::sceneCamera().setViewport(nullptr);
    }
    void TearDown() override
    {
        PositionCapture::disarm();
        DeviceTest::TearDown();
    }

    QXStage stage;
    QXRenderStateStack stack;
};

struct OutlineCase {
    const char* label;
    bool perspective;
    QXVector3 minimum;
    QXVector3 maximum;
    // Edges drawn as a two-pixel line; the others have no width on screen.
    int widened;
};

}  // namespace

TEST_F(DebugBoundsDeviceTest, EdgesWithNoLengthOnScreenGiveFinitePositionsAndOthersStayTwoPixelsWide)
{
    // The camera looks down the z axis at the origin: every case has four
    // edges along z, which have no direction on screen.
    const OutlineCase cases[] = {
        {"flat box (edges of no length)", false, QXVector3(-10, -6, 0), QXVector3(10, 6, 0), 8},
        {"deep box seen along its depth edges", false, QXVector3(-10, -6, -5), QXVector3(10, 6, 5), 8},
        {"deep box in perspective", true, QXVector3(-10, -6, -5), QXVector3(10, 6, 5), 8},
        {"flat box in perspective", true, QXVector3(-10, -6, 0), QXVector3(10, 6, 0), 8},
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.label);
        QXCamera& camera = QXCamera::sceneCamera();
        if (c.perspective)
            camera.perspective(60.0f, static_cast<float>(kTargetSize), static_cast<float>(kTargetSize), 1.0f, 1000.0f);
        else
            camera.ortho(static_cast<float>(kTargetSize), static_cast<float>(kTargetSize), 1.0f, 1000.0f);
        camera.lookAt(0.0f, 0.0f, 60.0f, 0.0f, 0.0f, 0.0f, &QXVector3::Y_AXIS);

        QXObj3D object;
        object.axisBox.setValue(c.minimum, c.maximum);
        stack.reset();
        PositionCapture::arm();
        QXDebugBounds::drawObject(&object, &stack);
        ASSERT_FALSE(PositionCapture::armed()) << "the outline reached GL as one indexed draw";
        ASSERT_EQ(QXDebugBounds::segmentCount(&object), 12);
        // Two triangles a segment, drawn from its four vertices as 0 1 2, 1 3 2.
        ASSERT_EQ(PositionCapture::primitives(), 24u);
        const std::vector<float>& p = PositionCapture::positions();
        EXPECT_EQ(PositionCapture::nonFinite(), 0);

        // Vertices 0 and 1 of a segment lie at its first end, pushed to
        // either side of the line by its half width.
        int widened = 0;
        for (int segment = 0; segment < 12; ++segment) {
            const float* a = &p[static_cast<size_t>(segment) * 6 * 4];
            const float* b = a + 4;
            const float dx = (a[0] / a[3] - b[0] / b[3]) * kTargetSize / 2.0f;
            const float dy = (a[1] / a[3] - b[1] / b[3]) * kTargetSize / 2.0f;
            const float width = std::sqrt(dx * dx + dy * dy);
            if (std::isfinite(width) && width > 0.0f) {
                EXPECT_NEAR(width, 2.0f, 1e-3f) << "segment " << segment;
                ++widened;
            }
        }
        EXPECT_EQ(widened, c.widened);
        object.dispose();
    }
}
