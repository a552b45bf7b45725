// The context owns the order of queued images: every call that draws, reads
// back, uploads, presents or changes state draws the queue first, and only
// those. Checked on a device that logs what reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/QXMatrix3D.h"
#include "core/QXRectangle.h"
#include "render/QXBitmapData.h"
#include "render/QXDeclarationCache.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgram.h"
#include "render/QXRenderContext.h"
#include "render/QXStaticBuffers.h"
#include "render/QXTexture.h"
#include "render/QXVertexBuffer.h"
#include "render/null/NullContext.h"

namespace {

// The vertex ranges written into buffers, in order: first vertex, count.
std::vector<std::pair<int, int>>& vertexUploads()
{
    static std::vector<std::pair<int, int>> uploads;
    return uploads;
}

class FakeVertexBuffer : public QXVertexBuffer {
public:
    void dispose() override {}
    void upload(const float*, int startVertex, int count) override { vertexUploads().emplace_back(startVertex, count); }
};

class FakeIndexBuffer : public QXIndexBuffer {
public:
    void dispose() override {}
    void upload(const uint16_t*, int, int) override {}
};

class FakeTexture : public QXTexture {
public:
    FakeTexture() : QXTexture(4, 4, 0) {}
    bool hasGPU() override { return true; }
    void writeToFile(const std::string&) override {}
    QXTexture* getBaseTexture() override { return this; }
};

// Logs every call that reaches the implementation, by its interface name;
// a draw with its triangle count.
class LoggingContext : public NullContext {
public:
    struct Draw {
        int firstIndex, numTriangles, firstVertex, numVertices;
    };
    std::vector<std::string> log;
    std::vector<Draw> draws;
    // The factors of the last blend mode set.
    std::pair<int, int> blend{-1, -1};

    QXIndexBuffer* createIndexBuffer(int) override { return new FakeIndexBuffer(); }
    QXVertexBuffer* createVertexBuffer(int, int) override { return new FakeVertexBuffer(); }
    void forgetDevice() { forgetQueueAndState(); }

protected:
    void doBeginFrame() override { log.push_back("beginFrame"); }
    void doEndFrame() override { log.push_back("endFrame"); }
    void doClear(float, float, float, float, float, int, int) override { log.push_back("clear"); }
    void doSetDeclaration(QXDeclaration*) override { log.push_back("setDeclaration"); }
    void doUploadTexture(QXTexture*, QXBitmapData*, int) override { log.push_back("uploadTexture"); }
    void doUploadTextureFromBytes(QXTexture*, QXByteArray*, int) override { log.push_back("uploadTextureFromBytes"); }
    void doCopyToBitmapData(QXTexture*, QXBitmapData*) override { log.push_back("copyToBitmapData"); }
    void doDrawIndexed(QXIndexBuffer*, int firstIndex, int numTriangles, int firstVertex, int numVertices) override
    {
        log.push_back("drawIndexed " + std::to_string(numTriangles));
        draws.push_back({firstIndex, numTriangles, firstVertex, numVertices});
    }
    void doPresent() override { log.push_back("present"); }
    void doSetBlendMode(int source, int destination) override
    {
        log.push_back("setBlendMode");
        blend = {source, destination};
    }
    void doSetColorWrite(bool, bool, bool, bool) override { log.push_back("setColorWrite"); }
    void doSetCullMode(int) override { log.push_back("setCullMode"); }
    void doSetDepthBias(float, float) override { log.push_back("setDepthBias"); }
    void doSetDepthTest(bool, int) override { log.push_back("setDepthTest"); }
    void doSetAlphaTest(bool, int) override { log.push_back("setAlphaTest"); }
    void doSetProgram(QXProgram*) override { log.push_back("setProgram"); }
    void doSetProgramMatrix(int, int, const QXMatrix3D*, int) override { log.push_back("setProgramMatrix"); }
    void doSetProgramVectors(int pixelStage, int constantId, const float* data, int count) override
    {
        NullContext::doSetProgramVectors(pixelStage, constantId, data, count);
        log.push_back("setProgramVectors");
    }
    void doTargetBackBuffer() override { log.push_back("targetBackBuffer"); }
    void doTargetTexture(QXTexture*, bool, int, int) override { log.push_back("targetTexture"); }
    void doSetScissor(QXRectangle*) override { log.push_back("setScissor"); }
    void doSetStencilOps(int, int, int, int, int) override { log.push_back("setStencilOps"); }
    void doSetStencilRef(int, int, int) override { log.push_back("setStencilRef"); }
    void doBindTexture(int, QXTexture*, bool, bool) override { log.push_back("bindTexture"); }
    void doBindVertexBuffer(QXVertexBuffer*, int) override { log.push_back("bindVertexBuffer"); }
};

// One device for the binary: the program and buffer caches it fills are
// process-wide, like the device they were made on.
LoggingContext& device()
{
    static LoggingContext context;
    return context;
}

class ImageQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        device().setImageBatching(true);
        device().forgetDevice();
        device().log.clear();
    }
    void TearDown() override
    {
        device().forgetDevice();
        QXFreeGPUManager::instance()->dispose();
        QXDeclarationCache::instance()->dispose();
    }

    bool queue(QXTexture* texture, int blendKind = QXRenderContext::BLEND_NORMAL)
    {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        return device().queueImage(texture, blendKind, QXMatrix3D(), white, false, false);
    }

    // Where the queue's own draw of `quads` quads sits in the log; -1 when absent.
    static int queueDraw(int quads)
    {
        const std::vector<std::string>& log = device().log;
        auto found = std::find(log.begin(), log.end(), "drawIndexed " + std::to_string(quads * 2));
        return found == log.end() ? -1 : static_cast<int>(found - log.begin());
    }

    FakeTexture picture;
    FakeTexture other;
};

struct Interruption {
    const char* name;
    std::function<void(QXContext&, QXTexture*)> call;
};

}  // namespace

TEST_F(ImageQueueTest, EveryDrawReadBackUploadAndStateChangeDrawsTheQueueFirst)
{
    static QXRectangle clip(1, 2, 3, 4);
    static const QXMatrix3D matrix;
    static const float vector[4] = {0, 0, 0, 0};
    static FakeIndexBuffer indices;
    static FakeVertexBuffer vertices;
    const std::vector<Interruption> calls = {
        {"beginFrame", [](QXContext& c, QXTexture*) { c.beginFrame(); }},
        {"endFrame", [](QXContext& c, QXTexture*) { c.endFrame(); }},
        {"present", [](QXContext& c, QXTexture*) { c.present(); }},
        {"clear", [](QXContext& c, QXTexture*) { c.clear(0, 0, 0, 1, 1, 0, 7); }},
        {"drawIndexed 1", [](QXContext& c, QXTexture*) { c.drawIndexed(&indices, 0, 1); }},
        {"copyToBitmapData", [](QXContext& c, QXTexture* t) { c.copyToBitmapData(t, nullptr); }},
        {"uploadTexture", [](QXContext& c, QXTexture* t) { c.uploadTexture(t, nullptr, 0); }},
        {"uploadTextureFromBytes", [](QXContext& c, QXTexture* t) { c.uploadTextureFromBytes(t, nullptr, 0); }},
        {"targetTexture", [](QXContext& c, QXTexture* t) { c.targetTexture(t, true, 0, 0); }},
        {"targetBackBuffer", [](QXContext& c, QXTexture*) { c.targetBackBuffer(); }},
        {"setScissor", [](QXContext& c, QXTexture*) { c.setScissor(&clip); }},
        {"setBlendMode", [](QXContext& c, QXTexture*) { c.setBlendMode(1, 0); }},
        {"setColorWrite", [](QXContext& c, QXTexture*) { c.setColorWrite(true, true, true, false); }},
        {"setCullMode", [](QXContext& c, QXTexture*) { c.setCullMode(QXContext::CULL_CW); }},
        {"setDepthBias", [](QXContext& c, QXTexture*) { c.setDepthBias(1.0f, -0.001f); }},
        {"setDepthTest", [](QXContext& c, QXTexture*) { c.setDepthTest(true, QXContext::COMPARE_LESS); }},
        {"setAlphaTest", [](QXContext& c, QXTexture*) { c.setAlphaTest(true, 128); }},
        {"setProgram", [](QXContext& c, QXTexture*) { c.setProgram(nullptr); }},
        {"setProgramMatrix", [](QXContext& c, QXTexture*) { c.setProgramMatrix(0, 0, &matrix, 0); }},
        {"setProgramVectors", [](QXContext& c, QXTexture*) { c.setProgramVectors(1, 3, vector, 1); }},
        {"setStencilOps", [](QXContext& c, QXTexture*) { c.setStencilOps(3, 1, 0, 0, 0); }},
        {"setStencilRef", [](QXContext& c, QXTexture*) { c.setStencilRef(1, 255, 255); }},
        {"bindTexture", [](QXContext& c, QXTexture* t) { c.bindTexture(1, t, true, false); }},
        {"setDeclaration", [](QXContext& c, QXTexture*) { c.setDeclaration(nullptr); }},
        {"bindVertexBuffer", [](QXContext& c, QXTexture*) { c.bindVertexBuffer(&vertices, 1); }},
    };
    for (const Interruption& interruption : calls) {
        SCOPED_TRACE(interruption.name);
        device().setScissor(nullptr);
        ASSERT_TRUE(queue(&picture));
        ASSERT_TRUE(queue(&picture));
        device().log.clear();
        interruption.call(device(), &other);
        const std::vector<std::string>& log = device().log;
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), interruption.name) << "the call itself comes after the queue";
        const int drawn = queueDraw(2);
        EXPECT_GE(drawn, 0) << "the two queued images were drawn";
        EXPECT_LT(drawn, static_cast<int>(log.size()) - 1);
        EXPECT_EQ(device().queuedImages(), 0);
    }
}

TEST_F(ImageQueueTest, MakingResourcesAndSettingTheSameScissorKeepTheQueue)
{
    QXRectangle clip(0, 0, 8, 8);
    device().setScissor(&clip);
    queue(&picture);
    QXRectangle sameClip(0, 0, 8, 8);
    device().setScissor(&sameClip);
    // Drawing the queue may itself make these: making one must not draw it.
    delete device().createVertexBuffer(4, 5);
    delete device().createIndexBuffer(6);
    delete device().createProgram("", "");
    QXDeclarationCache::instance()->getDeclaration(21);
    queue(&picture);
    EXPECT_EQ(queueDraw(1), -1);
    EXPECT_EQ(device().queuedImages(), 2);

    // A new target resets the device's scissor to the target's size: the
    // same rectangle set again is a change then.
    device().endFrame();
    device().targetTexture(&other, true, 0, 0);
    queue(&picture);
    device().setScissor(&sameClip);
    EXPECT_GE(queueDraw(1), 0);
    EXPECT_EQ(device().queuedImages(), 0);
}

TEST_F(ImageQueueTest, AnotherTextureBlendKindOrAFullQueueDrawsWhatWaits)
{
    queue(&picture);
    queue(&picture);
    queue(&other);
    EXPECT_GE(queueDraw(2), 0) << "another texture";
    EXPECT_EQ(device().queuedImages(), 1);
    device().log.clear();
    queue(&other, QXRenderContext::BLEND_ADD);
    EXPECT_GE(queueDraw(1), 0) << "another blend kind";
    EXPECT_EQ(device().queuedImages(), 1);

    // The four quads above stay in the batch buffer for the frame: a queue
    // goes after them and is full at the buffer's end; the next starts the
    // buffer over and holds all of it.
    device().endFrame();
    device().log.clear();
    for (int i = 0; i < 2 * kBatchQuads - 3; ++i)
        queue(&picture);
    EXPECT_GE(queueDraw(kBatchQuads - 4), 0) << "a queue full at the buffer's end";
    EXPECT_GE(queueDraw(kBatchQuads), 0) << "a full queue";
    EXPECT_EQ(device().queuedImages(), 1);
}

// Each draw names the vertices its indices read, so the driver reads those
// alone: quad q's six indices in the batch index buffer name its vertices
// 4q .. 4q + 3. Queues after the first in a frame start further on, and a
// queue full at the buffer's end starts it over.
TEST_F(ImageQueueTest, EachDrawNamesTheVerticesItsIndicesRead)
{
    device().endFrame();
    device().draws.clear();
    for (int i = 0; i < 2; ++i)
        queue(&picture);
    for (int i = 0; i < 3; ++i)
        queue(&other);
    for (int i = 0; i < kBatchQuads; ++i)
        queue(&picture);
    device().present();
    ASSERT_EQ(device().draws.size(), 4u);
    for (const LoggingContext::Draw& draw : device().draws) {
        SCOPED_TRACE(draw.firstIndex);
        ASSERT_EQ(draw.firstIndex % 6, 0);
        const int firstQuad = draw.firstIndex / 6, quads = draw.numTriangles / 2;
        EXPECT_EQ(draw.firstVertex, firstQuad * 4);
        EXPECT_EQ(draw.numVertices, quads * 4);
        EXPECT_LE(draw.firstVertex + draw.numVertices, kBatchQuads * 4);
    }
    EXPECT_EQ(device().draws[1].firstIndex, 2 * 6) << "after the first queue's quads";
    EXPECT_EQ(device().draws[3].firstIndex, 0) << "the buffer started over";
}

// The queue keeps no copy of a large frame's quads: they go to the batch
// vertex buffer a few hundred at a time as they come, each range after the
// one before, and the draw sends only the rest.
TEST_F(ImageQueueTest, QuadsGoToTheDeviceBufferInRunsAsTheyAreQueued)
{
    getBatchVertexBuffer();
    vertexUploads().clear();
    const int queued = 1000;
    for (int i = 0; i < queued; ++i)
        queue(&picture);
    EXPECT_EQ(queueDraw(queued), -1) << "nothing drawn yet";
    ASSERT_GE(vertexUploads().size(), 2u) << "sent before the draw";
    int next = 0;
    for (const auto& range : vertexUploads()) {
        EXPECT_EQ(range.first, next) << "each run follows the one before";
        EXPECT_GT(range.second, 0);
        next += range.second;
    }
    EXPECT_LT(next, queued * 4) << "the last run waits for the draw";
    device().present();
    EXPECT_GE(queueDraw(queued), 0);
    EXPECT_EQ(vertexUploads().back().first + vertexUploads().back().second, queued * 4)
        << "the draw sends what was left";
}

// Buffers released while images wait (the GPU manager letting go of the
// device's objects) take the quads already sent with them: the queue then
// draws nothing rather than a buffer it never filled. Quads not sent yet are
// drawn from the buffer made again.
TEST_F(ImageQueueTest, BuffersReleasedUnderTheQueueDrawOnlyWhatTheNewBufferHolds)
{
    const struct {
        int queued;
        bool drawn;
    } cases[] = {{3, true}, {1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued);
        device().log.clear();
        for (int i = 0; i < c.queued; ++i)
            queue(&picture);
        QXFreeGPUManager::instance()->dispose();
        device().present();
        EXPECT_EQ(queueDraw(c.queued) >= 0, c.drawn);
        EXPECT_EQ(device().queuedImages(), 0);
    }
}

TEST_F(ImageQueueTest, QueueingIsRefusedWhenOffOrNotAffineAndSwitchingOffDrawsTheQueue)
{
    const float white[4] = {1, 1, 1, 1};
    QXMatrix3D perspective;
    perspective.m[11] = 1.0f;
    EXPECT_FALSE(device().queueImage(&picture, 0, perspective, white, false, false));
    EXPECT_EQ(device().queuedImages(), 0);

    queue(&picture);
    device().setImageBatching(false);
    EXPECT_GE(queueDraw(1), 0);
    EXPECT_FALSE(device().isImageBatching());
    EXPECT_FALSE(queue(&picture));
    EXPECT_EQ(device().queuedImages(), 0);
}

TEST_F(ImageQueueTest, ImagesOfATextureDestroyedWhileQueuedAreDroppedAndAResetDropsTheQueue)
{
    {
        FakeTexture shortLived;
        queue(&shortLived);
        queue(&shortLived);
    }
    device().clear(0, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(queueDraw(2), -1) << "nothing is drawn from a texture that is gone";
    EXPECT_EQ(device().log, std::vector<std::string>{"clear"});
    EXPECT_EQ(device().queuedImages(), 0);

    queue(&picture);
    device().forgetDevice();
    EXPECT_EQ(device().queuedImages(), 0);
    device().present();
    EXPECT_EQ(queueDraw(1), -1);
}

struct OpaqueCase {
    const char* name;
    uint32_t lastPixel;  // the texture's last pixel; the others are opaque
    int bitmapHeight;    // rows of pixels uploaded (the texture has 4)
    float secondAlpha;   // the second image's alpha
    int blendKind;
    std::pair<int, int> expected;
};

class OpaqueImageQueueTest : public ImageQueueTest, public testing::WithParamInterface<OpaqueCase> {};

// Images of a texture whose every pixel is opaque, all drawn at full alpha,
// replace what is under them, so their normal blend is drawn as no blend;
// anything less keeps the blend asked for.
TEST_P(OpaqueImageQueueTest, TheQueueDrawsWithoutBlendingOnlyWhenTheResultIsTheSame)
{
    const OpaqueCase& c = GetParam();
    QXBitmapData pixels(4, c.bitmapHeight);
    for (int y = 0; y < c.bitmapHeight; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.setPixel(x, y, 0xFF336699u);
    pixels.setPixel(3, c.bitmapHeight - 1, c.lastPixel);
    device().uploadTexture(&picture, &pixels, QXContext::TEXTURE_BGRA);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float second[4] = {1.0f, 1.0f, 1.0f, c.secondAlpha};
    ASSERT_TRUE(device().queueImage(&picture, c.blendKind, QXMatrix3D(), white, false, false));
    ASSERT_TRUE(device().queueImage(&picture, c.blendKind, QXMatrix3D(), second, false, false));
    device().blend = {-1, -1};
    device().endFrame();
    ASSERT_GE(queueDraw(2), 0);
    EXPECT_EQ(device().blend, c.expected);
}

constexpr std::pair<int, int> kNone{QXContext::BLEND_ONE, QXContext::BLEND_ZERO};
constexpr std::pair<int, int> kNormal{QXContext::BLEND_SRC_ALPHA, QXContext::BLEND_INV_SRC_ALPHA};
constexpr std::pair<int, int> kAdd{QXContext::BLEND_SRC_ALPHA, QXContext::BLEND_ONE};

INSTANTIATE_TEST_SUITE_P(
    Cases, OpaqueImageQueueTest,
    testing::Values(OpaqueCase{"OpaqueAtFullAlpha", 0xFF000000u, 4, 1.0f, QXRenderContext::BLEND_NORMAL, kNone},
                    OpaqueCase{"OnePixelNotOpaque", 0xFE000000u, 4, 1.0f, QXRenderContext::BLEND_NORMAL, kNormal},
                    OpaqueCase{"PixelsNotCoveringTheTexture", 0xFF000000u, 3, 1.0f, QXRenderContext::BLEND_NORMAL,
                               kNormal},
                    OpaqueCase{"OneImageFaded", 0xFF000000u, 4, 0.99f, QXRenderContext::BLEND_NORMAL, kNormal},
                    OpaqueCase{"AddedNotReplaced", 0xFF000000u, 4, 1.0f, QXRenderContext::BLEND_ADD, kAdd}),
    [](const testing::TestParamInfo<OpaqueCase>& info) { return info.param.name; });

TEST_F(ImageQueueTest, ATextureFromFileBytesIsNotTakenForOpaque)
{
    QXBitmapData pixels(4, 4);
    for (int i = 0; i < 16; ++i)
        pixels.getPixels()[i] = 0xFFFFFFFFu;
    device().uploadTexture(&picture, &pixels, QXContext::TEXTURE_BGRA);
    EXPECT_TRUE(picture.opaque);
    device().uploadTextureFromBytes(&picture, nullptr, QXContext::TEXTURE_BGRA);
    EXPECT_FALSE(picture.opaque) << "the bytes' pixels are not known here";
    device().uploadTexture(&picture, nullptr, QXContext::TEXTURE_BGRA);
    EXPECT_FALSE(picture.opaque) << "a render target";
}
