// The null device: surfaces kept in memory, draws and state calls counted,
// resources with the failures and bounds of a real device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXRectangle.h"
#include "render/QXBitmapData.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgram.h"
#include "render/QXRenderError.h"
#include "render/QXTexture.h"
#include "render/QXTextureBudget.h"
#include "render/QXTextureFactory.h"
#include "render/QXVertexBuffer.h"
#include "render/null/NullContext.h"
#include "render/null/NullIndexBuffer.h"
#include "render/null/NullTexture.h"
#include "render/null/NullVertexBuffer.h"
#include "tests/support/TestFiles.h"

namespace {

// The bitmap starts empty and copyToBitmapData gives it the texture's size, so a width of 0
// afterwards means there was no surface to read.
QXBitmapData readBack(NullContext& device, QXTexture* texture)
{
    QXBitmapData bitmap;
    device.copyToBitmapData(texture, &bitmap);
    return bitmap;
}

std::unique_ptr<QXByteArray> bytesOf(const std::vector<uint8_t>& data)
{
    auto bytes = std::make_unique<QXByteArray>();
    if (!data.empty())
        bytes->writeBuff(data.data(), static_cast<uint32_t>(data.size()));
    // Writing moved the position to the end; readers must start at the first byte.
    bytes->setPosition(0);
    return bytes;
}

std::string fixture(const std::string& name)
{
    return std::string(QX_BINARY_DIR) + "/fixtures/" + name;
}

}  // namespace

TEST(NullDevice, ClearsFillTheTargetAndReadBackGivesThem)
{
    NullContext device(8, 4);
    // A render target has no bitmap to upload from: its surface comes from uploadTexture with a
    // null bitmap, and until then targetTexture leaves the current target in place.
    std::unique_ptr<QXTexture> target(device.createTexture(16, 16, 0, true, false, nullptr));
    device.targetTexture(target.get(), true, 0, 0);
    EXPECT_FALSE(device.state().targetIsTexture) << "a target not uploaded yet changes nothing";
    device.uploadTexture(target.get(), nullptr, 0);
    device.targetTexture(target.get(), true, 0, 0);
    EXPECT_TRUE(device.state().targetIsTexture);
    // The last argument chooses what is cleared: 7 includes the colour, as does the 1 further
    // down, while 2 leaves it out. Green in the read-back would mean the choice was ignored.
    device.clear(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 7);
    device.clear(0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0, 2);  // depth only: the colour stays

    QXBitmapData shot = readBack(device, target.get());
    ASSERT_EQ(shot.getWidth(), 16);
    ASSERT_EQ(shot.getHeight(), 16);
    EXPECT_EQ(shot.getPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(shot.getPixel(15, 15), 0xFFFF0000u);

    device.targetBackBuffer();
    device.clear(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0, 1);
    ASSERT_NE(device.getBackBuffer(), nullptr);
    EXPECT_EQ(device.getBackBuffer()->pixels[31], 0xFF0000FFu);
    EXPECT_EQ(readBack(device, target.get()).getPixel(3, 3), 0xFFFF0000u) << "the texture kept its pixels";
    EXPECT_EQ(device.stats().clears, 3);
    target->dispose();
}

TEST(NullDevice, PixelTexturesUploadTheRowsTheBitmapHasAndComeBackAfterRelease)
{
    NullContext device;
    QXBitmapData pixels(4, 2);
    // Each pixel carries its place: x in the low byte, 0x100 added on the second row. Pixel (2, 1)
    // is therefore 0xFF000102, and a row or column mixed up in the upload would show.
    for (int x = 0; x < 4; ++x) {
        pixels.setPixel(x, 0, 0xFF000000u | static_cast<uint32_t>(x));
        pixels.setPixel(x, 1, 0xFF000100u | static_cast<uint32_t>(x));
    }
    // Four rows asked for, two given: the last rows stay zero.
    std::unique_ptr<QXTexture> texture(device.createTexture(4, 4, 0, false, false, &pixels));
    EXPECT_FALSE(texture->hasGPU());
    device.bindTexture(0, texture.get(), false, true);
    ASSERT_TRUE(texture->hasGPU()) << "binding uploads from the source";
    QXBitmapData shot = readBack(device, texture.get());
    EXPECT_EQ(shot.getPixel(3, 0), 0xFF000003u);
    EXPECT_EQ(shot.getPixel(2, 1), 0xFF000102u);
    EXPECT_EQ(shot.getPixel(2, 2), 0u);

    // Releasing drops the surface but not the source, so the bind below can upload again. The
    // first bind and that one make the two uploads counted.
    texture->releaseGPU();
    EXPECT_FALSE(texture->hasGPU());
    QXBitmapData none;
    device.copyToBitmapData(texture.get(), &none);
    EXPECT_EQ(none.getWidth(), 0) << "a released texture has nothing to read";
    device.bindTexture(0, texture.get(), false, true);
    EXPECT_EQ(readBack(device, texture.get()).getPixel(3, 0), 0xFF000003u);
    EXPECT_EQ(device.stats().textureUploads, 2);

    std::unique_ptr<QXTexture> empty(device.createTexture(0, 5, 0, false, false, &pixels));
    device.bindTexture(0, empty.get(), false, true);
    EXPECT_FALSE(empty->hasGPU()) << "a texture without a size gets no surface";
}

TEST(NullDevice, DrawsNeedAProgramAndCountTheirTriangles)
{
    NullContext device;
    std::unique_ptr<QXIndexBuffer> indices(device.createIndexBuffer(12));
    std::unique_ptr<QXProgram> program(device.createProgram("vs", "ps"));
    device.drawIndexed(indices.get(), 0, -1);
    device.setProgram(program.get());
    // A count of -1 draws the whole buffer: 12 indices make 4 triangles. The next call names 1
    // triangle from index 3, so the total is 5.
    device.drawIndexed(indices.get(), 0, -1);
    device.drawIndexed(indices.get(), 3, 1);
    device.drawIndexed(nullptr, 0, -1);
    device.setProgram(nullptr);
    device.drawIndexed(indices.get(), 0, -1);
    EXPECT_EQ(device.stats().draws, 2);
    // Skipped are the draw before a program was set, the one without indices, and the one after
    // the program was taken away.
    EXPECT_EQ(device.stats().skippedDraws, 3);
    EXPECT_EQ(device.stats().triangles, 5);
    program->dispose();
}

TEST(NullDevice, StateCallsAreCountedAndTheLastStateKept)
{
    NullContext device;
    EXPECT_FALSE(device.state().blending);
    EXPECT_EQ(device.state().cullMode, QXContext::CULL_CCW);

    device.setBlendMode(QXContext::BLEND_SRC_ALPHA, QXContext::BLEND_INV_SRC_ALPHA);
    device.setColorWrite(true, false, true, false);
    device.setCullMode(QXContext::CULL_NONE);
    device.setDepthTest(false, QXContext::COMPARE_ALWAYS);
    device.setAlphaTest(true, 128);
    QXRectangle clip(1, 2, 3, 4);
    device.setScissor(&clip);
    device.setStencilOps(0, QXContext::COMPARE_EQUAL, QXContext::STENCIL_INCR_SAT, QXContext::STENCIL_KEEP,
                         QXContext::STENCIL_ZERO);
    device.setStencilRef(3, 0x0F, 0xF0);
    const NullDeviceState& state = device.state();
    EXPECT_TRUE(state.blending);
    EXPECT_EQ(state.blendSource, QXContext::BLEND_SRC_ALPHA);
    EXPECT_EQ(state.blendDestination, QXContext::BLEND_INV_SRC_ALPHA);
    // One bit per channel in argument order, 1, 2, 4, 8: the first and third being on give 1 + 4 =
    // 5.
    EXPECT_EQ(state.colorWriteMask, 5);
    EXPECT_EQ(state.cullMode, QXContext::CULL_NONE);
    EXPECT_FALSE(state.depthWrite);
    EXPECT_EQ(state.depthCompare, QXContext::COMPARE_ALWAYS);
    EXPECT_TRUE(state.alphaTest);
    EXPECT_EQ(state.alphaReference, 128);
    ASSERT_TRUE(state.scissorTest);
    EXPECT_EQ(state.scissor.height, 4.0f);
    EXPECT_TRUE(state.stencilTest);
    EXPECT_EQ(state.stencilPass, QXContext::STENCIL_INCR_SAT);
    EXPECT_EQ(state.stencilFail, QXContext::STENCIL_ZERO);
    EXPECT_EQ(state.stencilWriteMask, 0xF0);
    device.setScissor(nullptr);
    EXPECT_FALSE(device.state().scissorTest);
    // Eight setters above plus the setScissor(nullptr) that turned the test off again: a call that
    // turns something off counts too.
    EXPECT_EQ(device.stats().stateCalls, 9);

    const float colour[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two registers of four floats each, kept under the first one's number. Reading from 5 gives
    // all eight floats; the null data for register 6 stores nothing there.
    device.setProgramVectors(1, 5, colour, 2);
    device.setProgramVectors(1, 6, nullptr, 1);
    EXPECT_EQ(device.getConstants(1, 5), std::vector<float>(colour, colour + 8));
    EXPECT_TRUE(device.getConstants(1, 6).empty());
    EXPECT_TRUE(device.getConstants(0, 5).empty()) << "the stages keep their own registers";
    EXPECT_EQ(device.stats().constantWrites, 2);
}

TEST(NullDevice, BuffersKeepTheirDataWithinBoundsAndNothingAfterDispose)
{
    NullContext device;
    // A size of zero throws and is not counted: only the two buffers made below are in
    // buffersCreated at the end.
    EXPECT_THROW(device.createIndexBuffer(0), QXRenderError);
    EXPECT_THROW(device.createVertexBuffer(4, 0), QXRenderError);
    std::unique_ptr<QXVertexBuffer> vertices(device.createVertexBuffer(3, 2));
    std::unique_ptr<QXIndexBuffer> indices(device.createIndexBuffer(3));
    auto* nullVertices = static_cast<NullVertexBuffer*>(vertices.get());
    auto* nullIndices = static_cast<NullIndexBuffer*>(indices.get());

    const float data[6] = {1, 2, 3, 4, 5, 6};
    // With two floats to a vertex, two vertices from vertex 1 fill floats 2 to 5 and leave the
    // first two zero. Two from vertex 2 would end at 4, past the buffer's 3, and such a range is
    // refused whole, not cut short.
    vertices->upload(data, 1, 2);
    vertices->upload(data, 2, 2);  // past the end: nothing
    vertices->upload(data, -1, 1);
    EXPECT_EQ(nullVertices->getData(), (std::vector<float>{0, 0, 1, 2, 3, 4}));
    const uint16_t order[3] = {7, 8, 9};
    indices->upload(order, 0, 3);
    // Indices 1 to 3 do not fit in a buffer of three. Writing the part that fits would have given
    // 7, 7, 8.
    indices->upload(order, 1, 3);
    EXPECT_EQ(nullIndices->getIndices(), (std::vector<uint16_t>{7, 8, 9}));

    vertices->dispose();
    indices->dispose();
    // This range would fit a live buffer; after dispose it must not bring the data back.
    vertices->upload(data, 0, 1);
    indices->upload(order, 0, 1);
    EXPECT_TRUE(nullVertices->getData().empty());
    EXPECT_TRUE(nullIndices->getIndices().empty());
    EXPECT_EQ(device.stats().buffersCreated, 2);
}

TEST(NullDevice, ImageFilesGiveTheirSizeAndUnreadableBytesFailAsOnTheDevice)
{
    NullContext device;
    struct Case {
        const char* file;
        int width, height;
    };
    for (const Case& c : {Case{"plasma64.png", 64, 64}, Case{"quadrants.dds", 64, 64}}) {
        std::unique_ptr<QXByteArray> bytes = bytesOf(readFileBytes(fixture(c.file)));
        ASSERT_GT(bytes->getLength(), 0u) << c.file;
        std::string error;
        // Creating reads the size from the header; the pixels are decoded by uploadGPU below.
        std::unique_ptr<QXTexture> texture(createTextureFromFileBytes(bytes.get(), &error));
        ASSERT_NE(texture, nullptr) << c.file << ": " << error;
        EXPECT_EQ(texture->getWidth(), c.width) << c.file;
        EXPECT_EQ(texture->getHeight(), c.height) << c.file;
        EXPECT_TRUE(texture->uploadGPU()) << c.file;
        EXPECT_EQ(readBack(device, texture.get()).getWidth(), c.width) << c.file;
        // Disposing gives the texture's bytes back to the budget, which is expected to hold 0
        // further down.
        texture->dispose();
    }

    std::unique_ptr<QXByteArray> page = bytesOf({'<', 'h', 't', 'm', 'l', '>'});
    std::string error;
    EXPECT_EQ(createTextureFromFileBytes(page.get(), &error), nullptr);
    EXPECT_EQ(error, "D3DXGetImageInfoFromFileInMemory Failed");

    // ATF: format 2 (DXT1) of 2^5 x 2^3, header at offset 6.
    std::unique_ptr<QXByteArray> atf = bytesOf({'A', 'T', 'F', 0, 0, 0, 2, 5, 3});
    // No pixel data follows these nine bytes: format and size come from the header alone, 1 << 5
    // giving 32 and 1 << 3 giving 8.
    std::unique_ptr<QXTexture> texture(createTextureFromFileBytes(atf.get(), &error));
    ASSERT_NE(texture, nullptr) << error;
    EXPECT_EQ(texture->getWidth(), 32);
    EXPECT_EQ(texture->getHeight(), 8);
    EXPECT_EQ(texture->getFormat(), QXContext::TEXTURE_DXT1);
    std::unique_ptr<QXByteArray> shortAtf = bytesOf({'A', 'T', 'F', 0, 0, 0, 2});
    EXPECT_EQ(createTextureFromFileBytes(shortAtf.get(), &error), nullptr);
    EXPECT_EQ(error, "Invalid ATF format");

    // Past the session's total of texture bytes a picture is refused from
    // its header, before anything decodes it. An ATF texture is never
    // uploaded and is not charged.
    EXPECT_EQ(device.textureBudget()->held(), 0u);
    // One byte less than a 64 x 64 texture is charged: 32768 - 1 = 32767. With nothing held, 0 +
    // 32768 is over the limit by that one byte, so this checks the exact edge.
    device.limits.textureBytes = QXTextureBudget::bytesFor(64, 64) - 1;
    std::unique_ptr<QXByteArray> plasma = bytesOf(readFileBytes(fixture("plasma64.png")));
    EXPECT_EQ(createTextureFromFileBytes(plasma.get(), &error), nullptr);
    EXPECT_EQ(error, "its texture's 32768 bytes decoded would pass the 32767 bytes all textures may hold, 0 held");
    EXPECT_EQ(device.textureBudget()->held(), 0u);
}

// A device that refuses an upload for the moment, or bytes that cannot be
// decoded: the first is tried again by the next draw, the second is given up
// at once (decoding it again would fail again, every frame). Either is said
// once on standard error.
TEST(NullDevice, AnUploadTheDeviceRefusedIsTriedAgainAndBytesThatDoNotDecodeAreNot)
{
    // uploadGPU ends up in doUploadTextureFromBytes, where calls throw with the chosen cause until
    // the refusals are used up; later ones go on to the null device's own upload.
    class RefusingDevice : public NullContext {
    public:
        QXRenderError::Cause cause = QXRenderError::Cause::Device;
        int refusals = 0;
        int attempts = 0;

    protected:
        void doUploadTextureFromBytes(QXTexture* texture, QXByteArray* bytes, int format) override
        {
            ++attempts;
            if (refusals > 0) {
                --refusals;
                throw QXRenderError("D3DXCreateTextureFromFileInMemoryEx Failed", cause);
            }
            NullContext::doUploadTextureFromBytes(texture, bytes, format);
        }
    };
    struct Case {
        const char* what;
        QXRenderError::Cause cause;
        bool uploaded;
        int attempts;
    };
    // Both cases start with two refusals. With Device, attempts one and two throw, the third
    // uploads and the fourth draw finds the surface there: 3 attempts. With Source, the first
    // throw settles it and the other three draws attempt nothing: 1 attempt.
    const Case cases[] = {
        {"refused by the device twice", QXRenderError::Cause::Device, true, 3},
        {"bytes that do not decode", QXRenderError::Cause::Source, false, 1},
    };
    for (const Case& c : cases) {
        RefusingDevice device;
        device.cause = c.cause;
        device.refusals = 2;
        std::unique_ptr<QXByteArray> bytes = bytesOf(readFileBytes(fixture("plasma64.png")));
        std::unique_ptr<QXTexture> texture(createTextureFromFileBytes(bytes.get()));
        ASSERT_NE(texture, nullptr) << c.what;
        testing::internal::CaptureStderr();
        for (int draw = 0; draw < 4; ++draw)
            texture->uploadGPU();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture->hasGPU(), c.uploaded) << c.what;
        EXPECT_EQ(texture->hasUploadFailed(), !c.uploaded) << c.what;
        EXPECT_EQ(device.attempts, c.attempts) << c.what;
        // Needed before the next check: when the text is absent, find and rfind both give npos and
        // compare equal. When it is there, equal positions mean it appears once.
        EXPECT_NE(log.find("texture upload failed"), std::string::npos) << c.what;
        EXPECT_EQ(log.find("texture upload failed"), log.rfind("texture upload failed")) << c.what;
        texture->dispose();
    }
}

TEST(NullDevice, ResetRaisesLostAndResourcesOutliveTheDevice)
{
    auto device = std::make_unique<NullContext>(4, 4);
    EXPECT_EQ(QXContext::instance, device.get());
    // A static can be used by a lambda without captures. It keeps its value when the test is
    // repeated in one process, hence the assignment below.
    static int losses = 0;
    losses = 0;
    device->addEventListener(QXEvent::LOSTED, QXFunction::fromFunction([](void*) { ++losses; }));
    // Sets frameEnded, so finding it false after the reset shows that the reset cleared it.
    device->endFrame();
    device->resetDevice();
    EXPECT_EQ(losses, 1);
    EXPECT_FALSE(QXContext::frameEnded) << "the first frame after a reset uploads on the spot";
    device->endFrame();
    EXPECT_TRUE(QXContext::frameEnded);

    // A target deleted while targeted, and a program disposed after the
    // device: neither reaches freed memory.
    std::unique_ptr<QXTexture> target(device->createTexture(2, 2, 0, true, false, nullptr));
    // Without a surface targetTexture would change nothing, and the deletion below would not hit
    // the current target.
    device->uploadTexture(target.get(), nullptr, 0);
    device->targetTexture(target.get(), true, 0, 0);
    // The device must let go of the target when the texture is destroyed, since the clear that
    // follows writes to whatever is targeted.
    target.reset();
    device->clear(1, 1, 1, 1, 1, 0, 1);
    std::unique_ptr<QXProgram> program(device->createProgram("vs", "ps"));
    // Destroying the device clears QXContext::instance while the program lives on: its dispose
    // must then work without a device, and a second call must do nothing more.
    device.reset();
    EXPECT_EQ(QXContext::instance, nullptr);
    program->dispose();
    program->dispose();
}
