// Programs warmed at load on the real device, counted where they reach GL:
// the device runs the alpha test in a pixel stage of its own, built the
// first time a program draws with the test on, so a warm-up that knows the
// last run drew a program that way builds that form too, and the first frame
// drawing the alpha-tested cube compiles and links nothing.
#include "tests/render/device/DeviceTestSupport.h"

#include <dlfcn.h>

#include <memory>
#include <string>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "ModelFixtures.h"
#include "core/QXByteArray.h"
#include "display/QXRenderStateStack.h"
#include "model/QXMesh.h"
#include "model/QXObj3D.h"
#include "model/QXRenderChunk.h"
#include "render/QXCamera.h"
#include "render/QXProgramCache.h"
#include "render/QXProgramWarmup.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

struct GLWork {
    int compiles = 0;
    int links = 0;
};

GLWork& glWork()
{
    static GLWork work;
    return work;
}

}  // namespace

// The device is linked into this binary, so its calls land here first.
extern "C" void glCompileShader(GLuint shader)
{
    using Function = void (*)(GLuint);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glCompileShader"));
    ++glWork().compiles;
    next(shader);
}

extern "C" void glLinkProgram(GLuint program)
{
    using Function = void (*)(GLuint);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glLinkProgram"));
    ++glWork().links;
    next(program);
}

namespace {

class WarmAlphaTestTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        QXContext::frameEnded = false;
        const std::string data = modelfix::writeMesh(modelfix::cubeMesh());
        auto bytes = std::make_shared<QXByteArray>();
        bytes->init(static_cast<uint32_t>(data.size()));
        std::copy(data.begin(), data.end(), bytes->data());
        ASSERT_TRUE(cube.readHeader(bytes, "m/cube.mesh", ""));
        for (int i = 0; i < 1000 && !cube.isLoaded(); ++i)
            cube.loadStep();
        ASSERT_TRUE(cube.isLoaded());
        entity.object = &object;
        entity.mesh = &cube;
        chunk.chunkIndex = 0;
        chunk.texture.reset(makeSolidTexture(0xFFFFFFFFu));
        entity.renderChunks.push_back(&chunk);
        QXCamera& camera = QXCamera::sceneCamera();
        camera.lookAt(5, -6, 5, 0, 0, 1);
        camera.perspective(45, kTargetSize, kTargetSize, 0.5f, 100);
        startNextRun();
    }
    void TearDown() override
    {
        ctx()->setAlphaTest(false, 0);
        startNextRun();
        DeviceTest::TearDown();
    }

    // A new run: nothing compiled, as after start-up.
    static void startNextRun() { QXProgramCache::instance()->dispose(); }

    // The frame: the lit cube under the alpha test; answers the GL work it
    // took and checks that it drew.
    GLWork drawFrame()
    {
        const GLWork before = glWork();
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        ctx()->setAlphaTest(true, 128);
        stack.reset();
        QXMeshPasses::renderEntityPasses(entity, &stack);
        ctx()->setAlphaTest(false, 0);
        const QXBitmapData frame = readBack(target);
        int covered = 0;
        for (int y = 0; y < kTargetSize; ++y) {
            for (int x = 0; x < kTargetSize; ++x)
                covered += frame.getPixel(x, y) != 0xFF000000u;
        }
        EXPECT_GT(covered, kTargetSize * kTargetSize / 20) << "the cube is drawn";
        return GLWork{glWork().compiles - before.compiles, glWork().links - before.links};
    }
    GLWork warmFrom(const std::string& list)
    {
        const GLWork before = glWork();
        QXProgramWarmup warmup;
        EXPECT_GT(warmup.wantList(list), 0);
        EXPECT_EQ(warmup.warm(0.0), 0u);
        return GLWork{glWork().compiles - before.compiles, glWork().links - before.links};
    }

    QXMesh cube;
    QXObj3D object;
    QXRenderChunk chunk;
    QXEntityDrawState entity;
    QXRenderStateStack stack;
};

}  // namespace

TEST_F(WarmAlphaTestTest, TheFirstAlphaTestedFrameAfterTheWarmUpCompilesNothing)
{
    // Unwarmed, the frame compiles both stages, the alpha-test form of the
    // pixel stage, and links the two pairs.
    const GLWork cold = drawFrame();
    EXPECT_GE(cold.compiles, 3);
    EXPECT_GE(cold.links, 2);
    const std::string list = QXProgramWarmup::usedList();
    ASSERT_NE(list.find(" alphatest\n"), std::string::npos) << list;

    startNextRun();
    const GLWork warming = warmFrom(list);
    EXPECT_EQ(warming.compiles, cold.compiles) << "the warm-up does the frame's work";
    EXPECT_EQ(warming.links, cold.links);
    const GLWork warmed = drawFrame();
    EXPECT_EQ(warmed.compiles, 0) << "the warmed frame compiled a shader";
    EXPECT_EQ(warmed.links, 0) << "the warmed frame linked a program";

    // Warmed without the alpha-test forms, the frame still builds them.
    startNextRun();
    std::string plain = list;
    for (std::size_t at; (at = plain.find(" alphatest")) != std::string::npos;)
        plain.erase(at, 10);
    warmFrom(plain);
    const GLWork missed = drawFrame();
    EXPECT_EQ(missed.compiles, 1);
    EXPECT_EQ(missed.links, 1);
}
