// Device reset and LOSTED, failures that must not end the game, and texture
// files written back.
#include "DeviceTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/QXByteArray.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "d3d9/D3D9Shim.h"
#include "platform/win32/Win32Platform.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXProgramCache.h"
#include "render/QXTexture.h"
#include "render/QXTextureFactory.h"

namespace {

// Plays the GPU resource manager: on LOSTED it releases the textures it
// tracks, as the reset needs.
struct LostListener {
    // Counting comes before the release, so a listener with nothing tracked still records the
    // dispatch.
    void onLost(void*)
    {
        ++count;
        for (QXTexture* texture : tracked)
            texture->releaseGPU();
    }
    int count = 0;
    // Borrowed pointers: they must stay valid while the listener is registered. Left empty, the
    // listener only counts.
    std::vector<QXTexture*> tracked;
};

// The event lives on this stack frame, so it is valid only during the dispatch. Callers check the
// effects on the very next line, which relies on the handlers having run by then.
void raiseOnStage(int type)
{
    QXEvent event(DeviceEnvironment::stage, type);
    DeviceEnvironment::stage->dispatch(&event);
}

// Returns at most n bytes. A file that cannot be opened gives gcount 0 and so an empty string, and
// a short file gives a short string, so neither can match a longer signature.
std::string fileStart(const std::string& path, size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::string start(n, '\0');
    in.read(&start[0], static_cast<std::streamsize>(n));
    return start.substr(0, static_cast<size_t>(in.gcount()));
}

}  // namespace

TEST_F(DeviceTest, ResizeDispatchesLostedAndTheNextFrameUploadsAgain)
{
    LostListener listener;
    QXFunction handler = QXFunction::fromMethod(&listener, &LostListener::onLost);
    ctx()->addEventListener(QXEvent::LOSTED, handler);
    QXTexture* texture = makeSolidTexture(0xFF00FF00u);
    listener.tracked.push_back(texture);
    drawQuad(texture, 0, 0, 64, 64, 0, kWhite);
    ASSERT_TRUE(texture->hasGPU());
    // Set by hand so that the check for false after the resize shows that the reset itself cleared
    // the flag.
    QXContext::frameEnded = true;

    // A resize to the same size still resets.
    raiseOnStage(QXEvent::RESIZE);
    EXPECT_EQ(listener.count, 1);
    EXPECT_FALSE(texture->hasGPU());
    EXPECT_FALSE(QXContext::frameEnded);
    EXPECT_NE(ctx()->backBuffer, nullptr);

    // The reset dropped the target's device objects too (they live in the
    // default pool): the owner uploads it again, and the draw re-uploads the
    // texture from its bitmap.
    target->releaseGPU();
    // The quad's own objects have to go as well before the count below can reach zero.
    releaseQuad();
    EXPECT_EQ(D3D9Shim_GetDefaultPoolCount(ctx()->device), 0u);
    ctx()->uploadTexture(target, nullptr, 0);
    ctx()->targetTexture(target, true, 0, 0);
    ctx()->beginFrame();
    ctx()->targetTexture(target, true, 0, 0);
    // The recreated target is filled with opaque black first, so the green read at (10, 10) can
    // only come from the draw that follows.
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    drawQuad(texture, 0, 0, 64, 64, 0, kWhite);
    ctx()->endFrame();
    EXPECT_TRUE(texture->hasGPU());
    EXPECT_TRUE(QXContext::frameEnded);
    EXPECT_EQ(readBack(target).getPixel(10, 10), 0xFF00FF00u);
    // The handler points at a listener on this test's stack, so it must be gone before the test
    // returns. The call after it settles the pending removal.
    ctx()->removeEventListener(QXEvent::LOSTED, handler);
    ctx()->applyPendingListeners(nullptr);
}

// The window's device keeps what it made through a reset (every resize,
// minimise, restore and full screen): the GPU manager releases nothing, so a
// texture from a file is not decoded again, a pixel texture not sent again,
// and a render target keeps its picture. Nothing is said about objects
// still alive at the reset.
TEST_F(DeviceTest, ResetKeepsWhatTheDeviceMadeAndNothingIsMadeAgain)
{
    // The checks below hold only for a device that keeps its objects, so the test stops here on
    // another kind.
    ASSERT_TRUE(ctx()->keepsObjectsOnReset());
    QXFreeGPUManager* manager = QXFreeGPUManager::instance();
    QXByteArray* bytes = byteArrayOf(readFileBytes(fixturePath("plasma64.png")));
    QXTexture* file = createTextureFromFileBytes(bytes);
    ASSERT_NE(file, nullptr);
    textures.push_back(file);
    QXTexture* solid = makeSolidTexture(kOpaqueGreen);
    drawQuad(file, 0, 0, 32, 64, 0, kWhite);
    drawQuad(solid, 32, 0, 64, 64, 0, kWhite);
    // The manager has to know these textures; otherwise its releasing nothing on a reset would
    // prove nothing.
    for (QXTexture* drawn : {file, solid, target})
        manager->touch(drawn);
    const QXBitmapData before = readBack(target);
    // The counters are compared with these values rather than with a fixed number, so only uploads
    // made after the reset matter.
    const unsigned fileUploads = file->uploads, solidUploads = solid->uploads;

    // Only the two stage events run under the capture, so a message about default-pool objects
    // found in the log comes from them.
    testing::internal::CaptureStderr();
    raiseOnStage(QXEvent::RESIZE);
    raiseOnStage(QXEvent::VISIBLE);
    const std::string log = testing::internal::GetCapturedStderr();
    for (QXTexture* kept : {file, solid, target})
        EXPECT_TRUE(kept->hasGPU());
    EXPECT_EQ(log.find("default-pool"), std::string::npos) << log;
    const QXBitmapData after = readBack(target);
    // One sample in each half: x 5 lies in the file's quad (0 to 32) and x 40 in the green one (32
    // to 64).
    for (int x : {5, 40})
        EXPECT_EQ(after.getPixel(x, 10), before.getPixel(x, 10)) << "the target's picture at x " << x;

    ctx()->targetTexture(target, true, 0, 0);
    // Drawing uploads a texture that has no device object, so repeating both quads would raise the
    // counters if the reset had dropped anything.
    drawQuad(file, 0, 0, 32, 64, 0, kWhite);
    drawQuad(solid, 32, 0, 64, 64, 0, kWhite);
    EXPECT_EQ(file->uploads, fileUploads) << "decoded again";
    EXPECT_EQ(solid->uploads, solidUploads) << "sent again";
    EXPECT_EQ(readBack(target).getPixel(40, 10), kOpaqueGreen);
    // Undoes the touch calls, so the manager does not go on tracking this test's textures.
    for (QXTexture* drawn : {file, solid, target})
        manager->remove(drawn);
    delete bytes;
}

// The count separates the two steps: the hidden resize raises LOSTED once and leaves both surfaces
// null, and the VISIBLE event raises it a second time and brings them back.
TEST_F(DeviceTest, HiddenStageReleasesSurfacesButWaitsForVisibleToReset)
{
    LostListener listener;
    QXFunction handler = QXFunction::fromMethod(&listener, &LostListener::onLost);
    ctx()->addEventListener(QXEvent::LOSTED, handler);
    // The flag has to change before the event is raised, because the handlers see the stage as it
    // is during the dispatch. The same order applies when it is shown again.
    DeviceEnvironment::stage->visible = false;
    raiseOnStage(QXEvent::RESIZE);
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(ctx()->backBuffer, nullptr);
    EXPECT_EQ(ctx()->depthSurface, nullptr);
    DeviceEnvironment::stage->visible = true;
    raiseOnStage(QXEvent::VISIBLE);
    EXPECT_EQ(listener.count, 2);
    EXPECT_NE(ctx()->backBuffer, nullptr);
    EXPECT_NE(ctx()->depthSurface, nullptr);
    ctx()->removeEventListener(QXEvent::LOSTED, handler);
    ctx()->applyPendingListeners(nullptr);
}

TEST_F(DeviceTest, UnreadableFilesAreRefusedWithoutThrowing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const std::string html = "<html><body>404 Not Found</body></html>";
    // Data starting with the letters ATF is judged as ATF, anything else goes to D3DX, hence the
    // two messages. In the 13-byte case byte 6 is 0xFF, which moves the format to byte 12, and the
    // data ends before the two size bytes. In 0x81 the top bit marks a cube map and the low bits
    // hold format 1.
    const Case cases[] = {
        {"html page", std::vector<uint8_t>(html.begin(), html.end()), "D3DXGetImageInfoFromFileInMemory Failed"},
        {"ATF shorter than its header", {'A', 'T', 'F', 0, 0}, "Invalid ATF format"},
        {"ATF with marker, cut short", {'A', 'T', 'F', 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 2}, "Invalid ATF format"},
        {"ATF format 6", {'A', 'T', 'F', 0, 0, 0, 6, 8, 8}, "Invalid ATF format"},
        {"ATF cube map", {'A', 'T', 'F', 0, 0, 0, 0x81, 8, 8}, "Invalid ATF format"},
    };
    for (const Case& c : cases) {
        QXByteArray* bytes = byteArrayOf(c.bytes);
        std::string error;
        EXPECT_EQ(createTextureFromFileBytes(bytes, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // A refused file leaves the byte array with the caller, so it is freed here in the failing
        // cases too.
        delete bytes;
    }
}

TEST_F(DeviceTest, AtfHeaderGivesSizeAndFormatButNeverADeviceTexture)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int format, width, height;
    };
    // Sizes are stored as powers of two. In the first case format 3 is reported as 1, and 8 and 2
    // give 256 by 4. In the second, 0xFF at byte 6 selects the longer header: format 4 is reported
    // as 2, and 1 and 5 give 2 by 32.
    const Case cases[] = {
        {{'A', 'T', 'F', 0, 0, 0, 3, 8, 2}, 1, 256, 4},
        {{'A', 'T', 'F', 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 4, 1, 5}, 2, 2, 32},
    };
    for (const Case& c : cases) {
        QXByteArray* bytes = byteArrayOf(c.bytes);
        QXTexture* texture = createTextureFromFileBytes(bytes);
        ASSERT_NE(texture, nullptr);
        textures.push_back(texture);
        EXPECT_EQ(texture->getFormat(), c.format);
        EXPECT_EQ(texture->getWidth(), c.width);
        EXPECT_EQ(texture->getHeight(), c.height);
        // The header is read to its last byte, 9 bytes in the first case and 15 in the second, and
        // no further.
        EXPECT_EQ(bytes->getPosition(), c.bytes.size());
        EXPECT_FALSE(texture->uploadGPU());
        delete bytes;
    }
}

// A script names a picture as it names the files it loads: a UTF-8 url with
// back slashes. The file lands where the loader looks for that url, in the
// system code page with native separators.
TEST_F(DeviceTest, WriteToFileNamesThePictureAsTheLoaderReadsIt)
{
    // The real Win32 platform is needed only for the write. The saved one goes back before the
    // checks, so a failed expectation cannot leave it replaced.
    QXPlatform* saved = QXPlatform::instance;
    QXPlatform::instance = &Win32Platform::shared();
    drawQuad(makeSolidTexture(0xFFFFFFFFu), 0, 0, 64, 64, 0, kWhite);
    const std::string dir = std::string(QX_BINARY_DIR) + "/written-names";
    // A picture left by an earlier run would satisfy the signature check and upset the count of
    // entries.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/sub");
    // U+622A U+56FE in UTF-8, and the same two characters in the default code page.
    const std::string utf8 = "\xE6\x88\xAA\xE5\x9B\xBE";
    const std::string codePage = "\xBD\xD8\xCD\xBC";
    target->writeToFile(dir + "\\sub\\" + utf8 + ".png");
    QXPlatform::instance = saved;
    EXPECT_EQ(fileStart(dir + "/sub/" + codePage + ".png", 4), "\x89PNG");
    std::size_t entries = 0;
    // The walk is recursive, so it meets the sub folder and the picture in it. A second file under
    // the UTF-8 spelling would make three.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "the folder and the picture, nothing under another name";
}

TEST_F(DeviceTest, CorruptImageBodyLeavesTheTextureBlankAndTheDrawGoesOn)
{
    std::vector<uint8_t> file = readFileBytes(fixturePath("plasma64.png"));
    ASSERT_GT(file.size(), 100u);
    // Creating the texture needs only the header, so it still succeeds. The missing data shows up
    // at the first draw, when the upload is tried.
    file.resize(60);  // header intact, image data cut
    QXByteArray* bytes = byteArrayOf(file);
    QXTexture* texture = createTextureFromFileBytes(bytes);
    ASSERT_NE(texture, nullptr);
    textures.push_back(texture);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(drawQuad(texture, 0, 0, 64, 64, 0, kWhite));
    // The second draw checks that a failed upload is remembered: neither an exception nor another
    // message may follow.
    EXPECT_NO_THROW(drawQuad(texture, 0, 0, 64, 64, 0, kWhite));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(texture->hasGPU());
    EXPECT_TRUE(texture->hasUploadFailed());
    EXPECT_NE(log.find("D3DXCreateTextureFromFileInMemoryEx Failed"), std::string::npos);
    // The first and last positions differ as soon as the text occurs twice, so equality rules out
    // a repeated report.
    EXPECT_EQ(log.find("texture upload failed"), log.rfind("texture upload failed"));
    delete bytes;
}

TEST_F(DeviceTest, ShaderThatFailsToCompileIsReportedOnceAndItsDrawSkipped)
{
    const int id = 9999;
    // Only the first source of the pair is broken; the second is well formed, so the failure comes
    // from the first.
    sProgramSources[id] =
        std::make_pair(std::string("void main() { not glsl }"), std::string("void main() { COLOR0 = vec4(1.0); }"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(QXProgramCache::instance()->getProgram(id), nullptr);
    // A second lookup has to give null again without compiling and reporting once more.
    EXPECT_EQ(QXProgramCache::instance()->getProgram(id), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("D3DXCompileShader Failed"), std::string::npos);
    EXPECT_EQ(log.find("program 9999"), log.rfind("program 9999"));

    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    EXPECT_NO_THROW(drawQuad(white, 0, 0, 64, 64, 0, kWhite, true, id));
    // The target is still opaque black, so the white quad was skipped and not drawn with some
    // other program.
    EXPECT_EQ(readBack(target).getPixel(5, 5), 0xFF000000u);
    // The source table is shared, so the broken entry must not stay behind for later tests.
    sProgramSources.erase(id);
}

TEST_F(DeviceTest, WriteToFileChoosesJpegOnlyForLowerCaseJpg)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    const std::string dir = std::string(QX_BINARY_DIR) + "/";
    // The texture has not been drawn yet and has no device object, so no file is produced and
    // fileStart returns an empty string.
    white->writeToFile(dir + "not-uploaded.png");
    EXPECT_EQ(fileStart(dir + "not-uploaded.png", 4), "");

    drawQuad(white, 0, 0, 64, 64, 0, kWhite);
    const std::string png = "\x89PNG";
    const std::string jpeg = "\xFF\xD8\xFF";
    struct Case {
        const char* name;
        // A reference to one of the two strings above, which must outlive the table. Its length, 4
        // for PNG and 3 for JPEG, also sets how many bytes are read back.
        const std::string& magic;
    };
    const Case cases[] = {{"written.jpg", jpeg}, {"written.png", png}, {"written.JPG", png}};
    for (const Case& c : cases) {
        // Windows ignores case in file names, so written.JPG is the same file as written.jpg.
        // Without the removal the third case could read the first one's JPEG, or a file from an
        // earlier run.
        std::remove((dir + c.name).c_str());
        target->writeToFile(dir + c.name);
        EXPECT_EQ(fileStart(dir + c.name, c.magic.size()), c.magic) << c.name;
    }
}
