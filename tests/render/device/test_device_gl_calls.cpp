// What reaches GL for constants and states set again with the values they
// hold: callers set everything before every draw, and only changes are sent.
// The binary stands in front of GL's glUniform4fv and glBlendFunc to count
// the calls.
#include "DeviceTestSupport.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/QXRectangle.h"
#include "d3d9/D3D9Shim.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgramCache.h"
#include "render/QXRenderContext.h"
#include "render/QXShaderConstants.h"
#include "render/QXStaticBuffers.h"
#include "render/QXTexture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

int& uniformVectorCalls()
{
    static int calls = 0;
    return calls;
}

int& blendFunctionCalls()
{
    static int calls = 0;
    return calls;
}

int& textureBindCalls()
{
    static int calls = 0;
    return calls;
}

int& samplerParameterCalls()
{
    static int calls = 0;
    return calls;
}

int& windowSwaps()
{
    static int calls = 0;
    return calls;
}

int& flushes()
{
    static int calls = 0;
    return calls;
}

// Every buffer mapping: where, how much, and with which access bits.
struct BufferMap {
    GLintptr offset;
    GLsizeiptr length;
    GLbitfield access;
};

std::vector<BufferMap>& bufferMaps()
{
    static std::vector<BufferMap> maps;
    return maps;
}

}  // namespace

extern "C" void* glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    using Function = void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glMapBufferRange"));
    bufferMaps().push_back({offset, length, access});
    return next(target, offset, length, access);
}

extern "C" void glBlendFunc(GLenum source, GLenum destination)
{
    using Function = void (*)(GLenum, GLenum);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glBlendFunc"));
    ++blendFunctionCalls();
    next(source, destination);
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using Function = void (*)(SDL_Window*);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    ++windowSwaps();
    next(window);
}

extern "C" void glFlush()
{
    using Function = void (*)();
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glFlush"));
    ++flushes();
    next();
}

extern "C" void glBindTexture(GLenum target, GLuint texture)
{
    using Function = void (*)(GLenum, GLuint);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glBindTexture"));
    ++textureBindCalls();
    next(target, texture);
}

extern "C" void glSamplerParameteri(GLuint sampler, GLenum name, GLint value)
{
    using Function = void (*)(GLuint, GLenum, GLint);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glSamplerParameteri"));
    ++samplerParameterCalls();
    next(sampler, name, value);
}

// The device is linked into this binary, so its calls land here first.
extern "C" void glUniform4fv(GLint location, GLsizei count, const GLfloat* value)
{
    using Function = void (*)(GLint, GLsizei, const GLfloat*);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glUniform4fv"));
    ++uniformVectorCalls();
    next(location, count, value);
}

TEST_F(DeviceTest, ConstantsSetAgainWithTheSameValuesAreNotSentAgain)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    drawQuad(white, 0, 0, 16, 16, 0, kRed);
    uniformVectorCalls() = 0;
    drawQuad(white, 16, 0, 32, 16, 0, kRed);
    EXPECT_EQ(uniformVectorCalls(), 0) << "the colour and the added colour are unchanged";
    drawQuad(white, 32, 0, 48, 16, 0, kGreen);
    EXPECT_EQ(uniformVectorCalls(), 1) << "only the colour changed";
    drawQuad(white, 48, 0, 64, 16, 0, kRed);
    EXPECT_EQ(uniformVectorCalls(), 2) << "back to the first colour";

    const QXBitmapData pixels = readBack(target);
    EXPECT_EQ(pixels.getPixel(8, 8), kOpaqueRed);
    EXPECT_EQ(pixels.getPixel(24, 8), kOpaqueRed);
    EXPECT_EQ(pixels.getPixel(40, 8), kOpaqueGreen);
    EXPECT_EQ(pixels.getPixel(56, 8), kOpaqueRed) << "a value sent, changed and set back is drawn";
}

// The context keeps the colour it last sent for each constant and skips the
// same colour set again. Another program writing that constant, a longer write
// or a matrix through the same id must all be seen, or the colour set back
// would be skipped and the draw keep the other one.
TEST_F(DeviceTest, AColourSetBackAfterAnotherWriteIsDrawn)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    const float greenThenBlue[8] = {0, 1, 0, 1, 0, 0, 1, 1};
    const QXMatrix3D identity;
    const struct {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"another program's write",
         [&] {
             ctx()->setProgram(QXProgramCache::instance()->getProgram(710));
             ctx()->setProgramVectors(0, CONST_ACOLOR, kGreen, 1);
         }},
        {"a write of two registers", [&] { ctx()->setProgramVectors(0, CONST_ACOLOR, greenThenBlue, 2); }},
        {"a matrix through the same id", [&] { ctx()->setProgramMatrix(0, CONST_ACOLOR, &identity, 0); }},
    };
    float x = 0;
    for (const auto& c : cases) {
        drawQuad(white, x, 0, x + 8, 16, 0, kRed);
        c.write();
        drawQuad(white, x + 8, 0, x + 16, 16, 0, kRed);
        const QXBitmapData pixels = readBack(target);
        EXPECT_EQ(pixels.getPixel(int(x) + 4, 8), kOpaqueRed) << c.what;
        EXPECT_EQ(pixels.getPixel(int(x) + 12, 8), kOpaqueRed) << "red set back after " << c.what;
        x += 16;
    }
}

// The context skips states already in force; a reset puts the device back to
// its defaults, so the same states set after it must reach GL again.
TEST_F(DeviceTest, StatesSetAgainAreSkippedUntilAResetPutsTheDefaultsBack)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    const float opaqueRed[4] = {1, 0, 0, 1};
    const float halfGreen[4] = {0, 1, 0, 0.5f};
    const auto blendedQuad = [&](float x0) {
        drawQuad(white, x0, 0, x0 + 16, 16, 0, opaqueRed);
        ctx()->setBlendMode(QXContext::BLEND_SRC_ALPHA, QXContext::BLEND_INV_SRC_ALPHA);
        drawQuad(white, x0, 0, x0 + 16, 16, 0, halfGreen);
        ctx()->setBlendMode(QXContext::BLEND_ONE, QXContext::BLEND_ZERO);
    };
    ctx()->setBlendMode(QXContext::BLEND_ONE, QXContext::BLEND_ZERO);
    blendedQuad(0);
    blendFunctionCalls() = 0;
    ctx()->setBlendMode(QXContext::BLEND_ONE, QXContext::BLEND_ZERO);
    ctx()->setBlendMode(QXContext::BLEND_ONE, QXContext::BLEND_ZERO);
    EXPECT_EQ(blendFunctionCalls(), 0) << "the blend in force set again";
    const uint32_t blended = readBack(target).getPixel(8, 8);
    EXPECT_EQ(blended & 0xFFu, 0u) << "no blue";
    EXPECT_NEAR(double((blended >> 16) & 0xFF), 128.0, 1.0) << "half red left";
    EXPECT_NEAR(double((blended >> 8) & 0xFF), 128.0, 1.0) << "half green added";

    // What lives in the device's default pool goes before the reset and is
    // made again after it, as the owners' LOSTED listeners do.
    const QXBitmapData before = readBack(target);
    target->releaseGPU();
    white->releaseGPU();
    releaseQuad();
    ctx()->resetDevice(DeviceEnvironment::stage);
    ASSERT_EQ(D3D9Shim_GetDefaultPoolCount(ctx()->device), 0u);
    ctx()->uploadTexture(target, nullptr, 0);
    ctx()->targetTexture(target, true, 0, 0);
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    blendFunctionCalls() = 0;
    blendedQuad(16);
    EXPECT_GE(blendFunctionCalls(), 1) << "the blend after the reset reached GL";
    EXPECT_EQ(readBack(target).getPixel(24, 8), before.getPixel(8, 8)) << "the same blend after the reset";
}

// Constant ids come from callers' tables; one outside the library's names is
// skipped rather than read past them.
TEST_F(DeviceTest, ConstantIdsOutsideTheNamesAreSkipped)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    drawQuad(white, 0, 0, 16, 16, 0, kRed);
    const QXMatrix3D matrix;
    uniformVectorCalls() = 0;
    for (int id : {-1, int(SHADER_CONSTANT_COUNT), 1 << 20}) {
        ctx()->setProgramVectors(0, id, kGreen, 1);
        ctx()->setProgramVectors(1, id, kGreen, 1);
        ctx()->setProgramMatrix(0, id, &matrix, 0);
    }
    drawQuad(white, 16, 0, 32, 16, 0, kRed);
    EXPECT_EQ(uniformVectorCalls(), 0);
    EXPECT_EQ(readBack(target).getPixel(24, 8), kOpaqueRed);
}

// The context skips a texture bound again with the same filter and address
// mode. Whatever may have left the device without that binding must send it
// again: the texture's device texture released and made anew, the texture
// deleted and another made (where the allocator reuses memory, at the same
// address), a reset.
TEST_F(DeviceTest, TexturesBoundAgainAreSkippedUntilTheDeviceMayHaveLostThem)
{
    const float white[4] = {1, 1, 1, 1};
    const struct {
        const char* what;
        // Given the texture drawn first, answers the one drawn next.
        std::function<QXTexture*(QXTexture*)> between;
        bool linear;
        bool bindSent;
        uint32_t expected;
    } cases[] = {
        {"the same texture", [](QXTexture* first) { return first; }, false, false, kOpaqueRed},
        {"the same texture, filtered", [](QXTexture* first) { return first; }, true, false, kOpaqueRed},
        {"another texture", [&](QXTexture*) { return makeSolidTexture(kOpaqueGreen); }, false, true, kOpaqueGreen},
        {"its device texture released",
         [](QXTexture* first) {
             first->releaseGPU();
             return first;
         },
         false, true, kOpaqueRed},
        {"deleted and another made",
         [&](QXTexture* first) {
             textures.erase(std::find(textures.begin(), textures.end(), first));
             first->dispose();
             delete first;
             return makeSolidTexture(kOpaqueBlue);
         },
         false, true, kOpaqueBlue},
        {"a reset",
         [&](QXTexture* first) {
             ctx()->resetDevice(DeviceEnvironment::stage);
             ctx()->targetTexture(target, true, 0, 0);
             return first;
         },
         false, true, kOpaqueRed},
    };
    float x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QXTexture* first = makeSolidTexture(kOpaqueRed);
        drawQuad(first, x, 0, x + 8, 16, 0, white);
        QXTexture* next = c.between(first);
        // Made before the count starts: making a texture binds it to fill it.
        next->uploadGPU();
        textureBindCalls() = 0;
        samplerParameterCalls() = 0;
        drawQuad(next, x, 16, x + 8, 32, 0, white, !c.linear);
        if (c.bindSent) {
            EXPECT_GE(textureBindCalls(), 1);
        } else {
            EXPECT_EQ(textureBindCalls(), 0);
            EXPECT_EQ(samplerParameterCalls(), c.linear ? 2 : 0) << "only the filters changed";
        }
        EXPECT_EQ(readBack(target).getPixel(int(x) + 4, 24), c.expected);
        x += 8;
    }
}

// A frame's BeginScene shows the frame presented before it, which waits for
// the driver to finish drawing that one. The context holds it back, with the
// frame's first clear, until the first draw: the display list's walk before
// it runs meanwhile. Whatever comes first must find the whole back buffer
// cleared, as if nothing had been held.
TEST_F(DeviceTest, TheFrameStartAndItsClearWaitForWhatNeedsThem)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    QXTexture* other = makeTarget();
    const float blue[4] = {0, 0, 1, 1};
    QXRectangle corner(0, 0, 8, 8);
    const struct {
        const char* what;
        std::function<void()> next;
        // Where the clear's green must be after the frame.
        int x, y;
    } cases[] = {
        {"the first draw", [&] { drawQuad(white, 32, 32, 48, 48, 0, blue); }, 8, 8},
        {"the end of the frame, nothing drawn", [] {}, 40, 40},
        {"a scissor before the first draw",
         [&] {
             ctx()->setScissor(&corner);
             drawQuad(white, 0, 0, 4, 4, 0, blue);
             ctx()->setScissor(nullptr);
         },
         40, 40},
        {"a draw into another target first",
         [&] {
             ctx()->targetTexture(other, true, 0, 0);
             drawQuad(white, 0, 0, 64, 64, 0, blue);
             ctx()->targetBackBuffer();
         },
         40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctx()->beginFrame();
        ctx()->clear(1, 0, 0, 1, 1, 0, 0xFFFF);
        ctx()->setScissor(nullptr);
        ctx()->endFrame();
        ctx()->present();
        windowSwaps() = 0;
        ctx()->beginFrame();
        ctx()->setScissor(nullptr);
        ctx()->clear(0, 1, 0, 1, 1, 0, 0xFFFF);
        EXPECT_EQ(windowSwaps(), 0) << "the frame before waits to be shown until the first draw";
        c.next();
        ctx()->endFrame();
        EXPECT_EQ(windowSwaps(), 1);
        IDirect3DTexture9* copy = nullptr;
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(ctx()->device->CreateTexture(kTargetSize, kTargetSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                               &copy, nullptr),
                  D3D_OK);
        copy->GetSurfaceLevel(0, &level);
        ASSERT_EQ(ctx()->device->GetRenderTargetData(ctx()->backBuffer, level), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
        uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const char*>(locked.pBits) + c.y * locked.Pitch + c.x * 4, 4);
        level->UnlockRect();
        level->Release();
        copy->Release();
        EXPECT_EQ(pixel, kOpaqueGreen);
        ctx()->present();
    }
}

// Every draw sets its declaration, vertex buffer and index buffer again; the
// context skips what the device already holds. A buffer released and another
// made (which may take the released one's address) or a reset must reach the
// device, or the draw would find no buffer, or the wrong one.
TEST_F(DeviceTest, BuffersSetAgainAreSkippedUntilANewOneMayTakeTheirPlace)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    const struct {
        const char* what;
        std::function<void()> between;
    } cases[] = {
        {"nothing", [] {}},
        {"the buffers released and made again", [&] { releaseQuad(); }},
        {"the vertex buffer released and made again", [&] { releaseQuadVertices(); }},
        {"released twice in a row",
         [&] {
             releaseQuad();
             drawQuad(white, 0, 40, 4, 44, 0, kRed);
             releaseQuad();
         }},
        {"a reset",
         [&] {
             ctx()->resetDevice(DeviceEnvironment::stage);
             ctx()->targetTexture(target, true, 0, 0);
         }},
    };
    float x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drawQuad(white, x, 0, x + 8, 16, 0, kRed);
        c.between();
        drawQuad(white, x, 16, x + 8, 32, 0, kGreen);
        const QXBitmapData pixels = readBack(target);
        EXPECT_EQ(pixels.getPixel(int(x) + 4, 8), kOpaqueRed);
        EXPECT_EQ(pixels.getPixel(int(x) + 4, 24), kOpaqueGreen);
        x += 8;
    }
}

// A frame of thousands of draws goes to the driver in parts of a thousand
// draws, so that a software rasteriser starts on the first part while the
// rest is issued; what is drawn is the same. Present hands over the rest and
// starts the count again.
TEST_F(DeviceTest, AFrameOfManyDrawsGoesToTheDriverInParts)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    const float* const colours[3] = {kRed, kGreen, kBlue};
    const auto drawMany = [&](int count) {
        for (int i = 0; i < count; ++i)
            drawQuad(white, float(i % 64), float(i / 64 % 16), float(i % 64 + 1), float(i / 64 % 16 + 1), 0,
                     colours[i % 3]);
    };
    ctx()->present();
    flushes() = 0;
    drawMany(999);
    EXPECT_EQ(flushes(), 0) << "fewer draws than a part wait for the frame's end";
    drawMany(1);
    EXPECT_EQ(flushes(), 1);
    drawMany(1500);
    EXPECT_EQ(flushes(), 2) << "two thousand five hundred draws are two parts and a rest";
    const QXBitmapData pixels = readBack(target);
    // Draw 2499 (the last) sat at (2499 % 64, 2499 / 64 % 16) in blue.
    EXPECT_EQ(pixels.getPixel(2499 % 64, 2499 / 64 % 16), kOpaqueBlue);
    EXPECT_EQ(pixels.getPixel(2498 % 64, 2498 / 64 % 16), kOpaqueGreen);
    ctx()->present();
    flushes() = 0;
    drawMany(999);
    EXPECT_EQ(flushes(), 0) << "the count starts again at Present";
    ctx()->present();
}

// Effects and particles test depth without writing it, often before anything
// in the frame wrote any: against a surface that holds only the far plane
// the test passes every fragment, so GL is spared it, until depth is written
// or the surface holds anything else.
TEST_F(DeviceTest, ADepthTestAgainstOnlyTheFarPlaneIsLeftOut)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    // Each case leaves bound the target it draws into, and returns it.
    const struct {
        const char* what;
        std::function<QXTexture*()> before;
        bool tested;
        uint32_t pixel;  // after a green quad at depth 0.7, tested, writing no depth
    } cases[] = {
        {"cleared to the far plane", [&] { return target; }, false, kOpaqueGreen},
        {"a nearer quad wrote depth",
         [&] {
             ctx()->setDepthTest(true, QXContext::COMPARE_LESS);
             drawQuad(white, 0, 0, 64, 64, 0.5f, kRed);
             return target;
         },
         true, kOpaqueRed},
        {"cleared nearer than the far plane",
         [&] {
             ctx()->clear(0, 0, 0, 1, 0.5f, 0, 0xFFFF);
             return target;
         },
         true, kOpaqueBlack},
        // Its depth holds anything: only the test is checked.
        {"a new target's depth surface, never cleared", [&] { return makeTarget(); }, true, 0},
        {"a new target's depth surface cleared to the far plane",
         [&] {
             QXTexture* second = makeTarget();
             ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
             return second;
         },
         false, kOpaqueGreen},
        // A slope bias can take a steep fragment to the far plane, where the
        // test fails it; this quad faces the camera and passes.
        {"a bias that moves fragments further away",
         [&] {
             ctx()->setDepthBias(1.0f, -0.001f);
             return target;
         },
         true, kOpaqueGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctx()->targetTexture(target, true, 0, 0);
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        QXTexture* drawnTo = c.before();
        ctx()->setDepthTest(false, QXContext::COMPARE_LESS);
        drawQuad(white, 0, 0, 64, 64, 0.7f, kGreen);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.tested);
        if (c.pixel != 0) {
            EXPECT_EQ(readBack(drawnTo).getPixel(32, 32), c.pixel);
        }
    }
    ctx()->setDepthBias(0.0f, 0.0f);
}

// A frame of a few heavy draws (particle runs, a crowd of meshes) goes to the
// driver in parts of triangles: a small first part, so the rasteriser starts
// early, then parts twice as large as the one before, so a frame of many
// heavy draws is not cut into a part per draw. Present starts over.
TEST_F(DeviceTest, AFrameOfHeavyDrawsGoesToTheDriverInGrowingParts)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    // The quad's two triangles over and over: one draw of many triangles.
    constexpr int kMostTriangles = 20000;
    std::unique_ptr<QXIndexBuffer> repeated(ctx()->createIndexBuffer(kMostTriangles * 3));
    std::vector<uint16_t> indices;
    for (int i = 0; i < kMostTriangles / 2; ++i)
        indices.insert(indices.end(), {0, 1, 2, 0, 2, 3});
    repeated->upload(indices.data(), 0, kMostTriangles * 3);
    // drawQuad binds the quad and draws its 2 triangles; the rest repeat it.
    const auto drawTriangles = [&](int triangles) {
        drawQuad(white, 2, 2, 6, 6, 0, kRed);
        ctx()->drawIndexed(repeated.get(), 0, triangles - 2);
    };
    ctx()->present();
    const struct {
        int triangles;
        int flushesAfter;
        const char* why;
    } steps[] = {
        {4000, 0, "a part waits for its triangles"},
        {96, 1, "the frame's first part is 4,096 triangles"},
        {8000, 1, "the second may be twice as large"},
        {192, 2, "and ends at 8,192"},
        {16384, 3, "the third at 16,384"},
        {20000, 3, "the fourth holds 32,768"},
    };
    flushes() = 0;
    for (const auto& step : steps) {
        drawTriangles(step.triangles);
        EXPECT_EQ(flushes(), step.flushesAfter) << step.why;
    }
    EXPECT_EQ(readBack(target).getPixel(4, 4), kOpaqueRed);
    ctx()->present();
    flushes() = 0;
    drawTriangles(4096);
    EXPECT_EQ(flushes(), 1) << "Present starts again from the small first part";
    ctx()->present();
}

namespace {

// The matrix that puts the unit square on the target's pixels (x, y) to
// (x + size, y + size), as the 2D display path hands queued images over.
QXMatrix3D squareAt(float x, float y, float size)
{
    QXMatrix3D m;
    m.m[0] = 2.0f * size / kTargetSize;
    m.m[5] = -2.0f * size / kTargetSize;
    m.m[12] = 2.0f * x / kTargetSize - 1.0f;
    m.m[13] = 1.0f - 2.0f * y / kTargetSize;
    return m;
}

// A mapping that cannot make the driver finish the draws before it: it
// writes where they do not read, or gives the buffer fresh storage.
bool waitsForNoDraw(const BufferMap& map)
{
    return (map.access & GL_MAP_READ_BIT) == 0 &&
           (map.access & (GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)) != 0;
}

}  // namespace

// Images of different textures queued one after another (drawn from their
// own textures, not copies in a shared page) are separate draws of the
// frame. Each writes its quads past those the draws before it read, so the
// driver need not finish them first; the pictures are those queued.
TEST_F(DeviceTest, QueuedDrawsOfAFrameWriteWhereTheDrawsBeforeDoNotRead)
{
    ctx()->setTextureCopies(false);
    QXTexture* red = makeSolidTexture(kOpaqueRed);
    QXTexture* green = makeSolidTexture(kOpaqueGreen);
    // The queue's buffers are made and filled by its first draw.
    ASSERT_TRUE(ctx()->queueImage(red, QXRenderContext::BLEND_NORMAL, squareAt(0, 0, 8), kWhite, false, false));
    ctx()->present();
    bufferMaps().clear();
    ASSERT_TRUE(ctx()->queueImage(red, QXRenderContext::BLEND_NORMAL, squareAt(0, 0, 8), kWhite, false, false));
    ASSERT_TRUE(ctx()->queueImage(green, QXRenderContext::BLEND_NORMAL, squareAt(16, 0, 8), kWhite, false, false));
    const QXBitmapData pixels = readBack(target);
    ASSERT_EQ(bufferMaps().size(), 2u) << "a mapping for each draw's quad";
    const BufferMap first = bufferMaps()[0], second = bufferMaps()[1];
    EXPECT_TRUE(waitsForNoDraw(second));
    EXPECT_TRUE((second.access & GL_MAP_INVALIDATE_BUFFER_BIT) != 0 || second.offset >= first.offset + first.length)
        << "the second quad leaves the first draw's alone";
    EXPECT_EQ(pixels.getPixel(4, 4), kOpaqueRed);
    EXPECT_EQ(pixels.getPixel(20, 4), kOpaqueGreen);
    EXPECT_EQ(pixels.getPixel(12, 4), kOpaqueBlack);
    ctx()->setTextureCopies(true);
}

// A frame of more quads than the batch buffer holds, in runs of alternating
// textures (their own, not copies): runs go one after another, one that
// reaches the buffer's end is drawn there, and the next starts the buffer
// over with fresh storage. No mapping waits, and every run draws its own
// quads with its own texture.
TEST_F(DeviceTest, QueuedRunsPastTheBatchBufferStartItOverWithoutWaiting)
{
    ctx()->setTextureCopies(false);
    QXTexture* pictures[2] = {makeSolidTexture(kOpaqueRed), makeSolidTexture(kOpaqueGreen)};
    const uint32_t expected[2] = {kOpaqueRed, kOpaqueGreen};
    constexpr int kRunQuads = 1000;
    constexpr int kRuns = kBatchQuads / kRunQuads + 2;
    // The queue's buffers are made and filled by its first draw.
    ASSERT_TRUE(ctx()->queueImage(pictures[0], QXRenderContext::BLEND_NORMAL, squareAt(0, 0, 8), kWhite, false, false));
    ctx()->present();
    bufferMaps().clear();
    // Run k covers its own 8 x 8 block, a quad at a time, with texture k % 2.
    for (int run = 0; run < kRuns; ++run)
        for (int i = 0; i < kRunQuads; ++i)
            ASSERT_TRUE(ctx()->queueImage(pictures[run % 2], QXRenderContext::BLEND_NORMAL,
                                          squareAt(float(run % 8 * 8), float(run / 8 * 8), 8), kWhite, false, false));
    const QXBitmapData pixels = readBack(target);
    int waiting = 0, startedOver = 0;
    for (const BufferMap& map : bufferMaps()) {
        waiting += waitsForNoDraw(map) ? 0 : 1;
        startedOver += (map.access & GL_MAP_INVALIDATE_BUFFER_BIT) != 0 ? 1 : 0;
    }
    EXPECT_EQ(waiting, 0) << "of " << bufferMaps().size() << " mappings";
    EXPECT_GE(startedOver, 1);
    for (int run = 0; run < kRuns; ++run)
        EXPECT_EQ(pixels.getPixel(run % 8 * 8 + 4, run / 8 * 8 + 4), expected[run % 2]) << "run " << run;
    EXPECT_EQ(pixels.getPixel(kRuns % 8 * 8 + 4, kRuns / 8 * 8 + 4), kOpaqueBlack);
    ctx()->setTextureCopies(true);
}
