// Draws that reach scripts, run as Lua files of plain asserts: widgets whose
// RESIZE listeners run while a render texture, the grab image or an
// off-screen map draws them, and which free, make again or draw what the
// engine is drawing just then. Frames go to the back buffer, as the frame
// loop draws them (a capture ends there), and are read back; render
// textures and the maps' textures are read back through the device.
#include "images/ImageTestSupport.h"
#include "tests/support/TestModules.h"

#include <lua.hpp>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/ui/UIBindings.h"
#include "core/QXLifetime.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "render/scene/QXReflectionMap.h"
#include "render/scene/QXShadowMap.h"
#include "render/scene/RenderSceneModule.h"
#include "tests/support/LuaChunk.h"
#include "tolua++.h"

namespace {

// Runs Lua test files against the engine, giving them a global `test` table to draw frames, read
// pixels and inspect engine state. Lua calls plain functions, so the helpers that need the fixture
// reach it through sCurrent, which is set for the length of one test. A frame call draws into the
// back buffer and copies it into shot, and a later pixel call reads that copy, so a script has to
// draw before it reads. Render textures and map textures take another path and are copied from the
// device at the moment they are asked for. A test passes when its file returns an empty string.
class ReentryScriptTest;
ReentryScriptTest* sCurrent = nullptr;

// Any other name gives null, which the Lua helpers check for; TearDown passes only the two known
// names and uses the result directly.
QXOffscreenMap* mapNamed(const char* name)
{
    if (std::string(name) == "shadow")
        return QXShadowMap::instance();
    if (std::string(name) == "reflection")
        return QXReflectionMap::instance();
    return nullptr;
}

class ReentryScriptTest : public ImagePixelTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because root, pushed into the `test` table below, belongs to
        // the base fixture.
        ImagePixelTest::SetUp();
        sCurrent = this;
        registerRenderSceneModule(testModules());
        registerUIBindings(testModules());
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
        // The table stays on the stack while it is filled: each pushed value sits at -1 and the
        // table at -2, until lua_setglobal pops it as `test`.
        lua_newtable(L);
        tolua_pushusertype(L, root, "QXSprite");
        lua_setfield(L, -2, "root");
        lua_pushstring(L, QX_TEST_DATA_DIR "/images/lua/");
        lua_setfield(L, -2, "dir");
        const luaL_Reg helpers[] = {
            {"frame", &ReentryScriptTest::luaFrame},
            {"pixel", &ReentryScriptTest::luaPixel},
            {"texture", &ReentryScriptTest::luaTexture},
            {"texturePixel", &ReentryScriptTest::luaTexturePixel},
            {"mapPixel", &ReentryScriptTest::luaMapPixel},
            {"mapWidth", &ReentryScriptTest::luaMapWidth},
            {"askReflection", &ReentryScriptTest::luaAskReflection},
            {"reflectionAsked", &ReentryScriptTest::luaReflectionAsked},
            {"liveCount", &ReentryScriptTest::luaLiveCount},
            {"flush", &ReentryScriptTest::luaFlush},
        };
        for (const luaL_Reg& helper : helpers) {
            lua_pushcfunction(L, helper.func);
            lua_setfield(L, -2, helper.name);
        }
        lua_setglobal(L, "test");
    }
    void TearDown() override
    {
        // A full collection while the host is still attached, so finalizers of unreachable script
        // values run before the detach.
        lua_gc(L, LUA_GCCOLLECT, 0);
        ScriptHost::detach(L);
        lua_close(L);
        // Closing the state can drop the last script values, so the flush comes after it and frees
        // what was still waiting.
        QXLifetime::flush();
        // The maps are reached through instance() and outlast the fixture; a target left set here
        // would still point into this test's display tree during the next one.
        for (QXOffscreenMap* map : {mapNamed("shadow"), mapNamed("reflection")}) {
            map->setTarget(nullptr);
            map->setTargetEx(nullptr);
        }
        // These flags are static as well, so a reflection asked for by one script would carry over
        // into the next test.
        QXRenderer::sOpenShadowMap = QXRenderer::sUpdateShadowMap = false;
        QXRenderer::sOpenReflectionMap = QXRenderer::sReflectionRequest = false;
        sCurrent = nullptr;
        ImagePixelTest::TearDown();
        // Disposal comes after the base teardown; the unique_ptrs delete the texture objects later
        // still, when the fixture itself is destroyed.
        for (auto& texture : textures)
            texture->dispose();
    }

    std::string runFile(const std::string& name)
    {
        return runLuaFile(L, std::string(QX_TEST_DATA_DIR) + "/images/lua/" + name);
    }

    // The object (root when none) drawn onto the cleared back buffer inside
    // a frame, read back into shot.
    void backFrame(QXDisplayObject* object)
    {
        DirectX9Context* context = ImageEnvironment::context;
        context->beginFrame();
        context->targetBackBuffer();
        context->setScissor(nullptr);
        context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
        // A new stack for each frame, so no render state carries over from the frame before.
        QXRenderStateStack stack;
        object->render(&stack);
        context->endFrame();
        shot.resize(kTargetSize, kTargetSize);
        IDirect3DTexture9* copy = nullptr;
        IDirect3DSurface9* surface = nullptr;
        D3DLOCKED_RECT locked{};
        // GetRenderTargetData needs a system memory destination of the same size and format as the
        // source, hence this texture rather than a direct lock of the back buffer.
        if (SUCCEEDED(context->device->CreateTexture(kTargetSize, kTargetSize, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                                     D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            copy) {
            copy->GetSurfaceLevel(0, &surface);
            // The && order matters: the pixels must have been copied before the lock, and the
            // unlock below runs only when the lock succeeded.
            if (surface && SUCCEEDED(context->device->GetRenderTargetData(context->backBuffer, surface)) &&
                SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
                for (int y = 0; y < kTargetSize; ++y) {
                    // Pitch counts bytes and may be larger than kTargetSize * 4, so the row start
                    // is worked out on a byte pointer before the cast to 32-bit pixels.
                    const auto* row = reinterpret_cast<const uint32_t*>(
                        static_cast<const unsigned char*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
                    for (int x = 0; x < kTargetSize; ++x)
                        shot.setPixel(x, y, row[x]);
                }
                surface->UnlockRect();
            }
        }
        // Both releases stand outside the success branch, so they also run when the copy or the
        // lock failed.
        if (surface)
            surface->Release();
        if (copy)
            copy->Release();
        // As the frame loop does after the draw: what waited for it goes.
        QXLifetime::flush();
    }

    // test.frame([object]): a frame of the object, root when none.
    static int luaFrame(lua_State* state)
    {
        // The null default makes a call without an argument fall back to root.
        auto* object = static_cast<QXDisplayObject*>(tolua_tousertype(state, 1, nullptr));
        sCurrent->backFrame(object ? object : sCurrent->root);
        return 0;
    }
    // Takes x and y from the top two stack slots, so callers trim the stack first: after
    // test.texturePixel(t, 3, 5) slot -2 holds 3 and slot -1 holds 5. A position outside the
    // picture raises a Lua error naming the position and the size.
    static int pushPixel(lua_State* state, const QXBitmapData& pixels)
    {
        int x = static_cast<int>(luaL_checkinteger(state, -2));
        int y = static_cast<int>(luaL_checkinteger(state, -1));
        if (x < 0 || y < 0 || x >= pixels.getWidth() || y >= pixels.getHeight())
            return luaL_error(state, "no pixel (%d, %d) in %d x %d", x, y, pixels.getWidth(), pixels.getHeight());
        // The mask drops alpha, so an opaque green 0xFF00FF00 reaches the script as 0x00FF00,
        // which is 65280.
        lua_pushnumber(state, static_cast<double>(pixels.getPixel(x, y) & 0xFFFFFF));
        return 1;
    }
    // test.pixel(x, y): 0xRRGGBB of the last frame.
    static int luaPixel(lua_State* state)
    {
        // Extra arguments are cut off and absent ones become nil, which luaL_checkinteger then
        // rejects.
        lua_settop(state, 2);
        return pushPixel(state, sCurrent->shot);
    }
    // Copies the whole texture back from the device on every call, so each read shows its current
    // content. A null texture, or one without a device texture, becomes a Lua error.
    static int texturePixel(lua_State* state, QXTexture* texture)
    {
        if (!texture || !texture->getBaseTexture())
            return luaL_error(state, "no texture to read");
        QXBitmapData pixels;
        ImageEnvironment::context->copyToBitmapData(texture->getBaseTexture(), &pixels);
        return pushPixel(state, pixels);
    }
    // test.texturePixel(renderTexture, x, y)
    static int luaTexturePixel(lua_State* state)
    {
        auto* texture = static_cast<QXTexture*>(tolua_tousertype(state, 1, nullptr));
        lua_settop(state, 3);
        return texturePixel(state, texture);
    }
    // test.mapPixel("shadow" or "reflection", x, y)
    static int luaMapPixel(lua_State* state)
    {
        QXOffscreenMap* map = mapNamed(luaL_checkstring(state, 1));
        lua_settop(state, 3);
        // An unknown map name ends up as a null texture and gives the same error as a map that has
        // none.
        return texturePixel(state, map ? map->texture : nullptr);
    }
    // test.mapWidth(name): the width of the map's texture, 0 without one.
    static int luaMapWidth(lua_State* state)
    {
        QXOffscreenMap* map = mapNamed(luaL_checkstring(state, 1));
        lua_pushinteger(state, map && map->texture ? map->texture->width : 0);
        return 1;
    }
    // test.askReflection(): what a water surface does in its draw.
    static int luaAskReflection(lua_State*)
    {
        QXRenderer::sReflectionRequest = true;
        return 0;
    }
    // Reading leaves the flag as it is, so a script can ask repeatedly.
    static int luaReflectionAsked(lua_State* state)
    {
        lua_pushboolean(state, QXRenderer::sReflectionRequest);
        return 1;
    }
    // test.texture(w, h, rgb): a solid opaque texture owned by the test.
    static int luaTexture(lua_State* state)
    {
        int w = static_cast<int>(luaL_checkinteger(state, 1));
        int h = static_cast<int>(luaL_checkinteger(state, 2));
        uint32_t rgb = static_cast<uint32_t>(luaL_checknumber(state, 3));
        // The OR forces full alpha: 0xFF0000 from the script is filled in as 0xFFFF0000.
        QXTexture* texture =
            ImageEnvironment::context->createTexture(w, h, 0, false, false, sCurrent->solid(w, h, 0xFF000000u | rgb));
        // The fixture's list owns the texture from here on, so it stays alive until TearDown even
        // if the script drops its value.
        sCurrent->textures.emplace_back(texture);
        tolua_pushusertype(state, texture, "QXTexture");
        return 1;
    }
    // An unknown type name gives -1, which keeps it apart from a known type with 0 live objects.
    static int luaLiveCount(lua_State* state)
    {
        QXObject::Type* type = QXObject::TYPE(luaL_checkstring(state, 1));
        lua_pushinteger(state, type ? type->liveCount : -1);
        return 1;
    }
    // Lets a script run the waiting frees without drawing; backFrame does the same at the end of
    // each frame.
    static int luaFlush(lua_State*)
    {
        QXLifetime::flush();
        return 0;
    }

    lua_State* L = nullptr;
    std::vector<std::unique_ptr<QXTexture>> textures;
};

// GoogleTest builds a new fixture for each TEST_F, so this test and those below each start with
// their own Lua state and an empty texture list.
TEST_F(ReentryScriptTest, MapsWhoseTargetReachesTheGrabThatRunsThemDrawOnce)
{
    EXPECT_EQ(runFile("reentry_maps.lua"), "");
}

TEST_F(ReentryScriptTest, MapsMadeAgainWhileTheyDrawKeepWhatTheDrawUses)
{
    EXPECT_EQ(runFile("reentry_map_textures.lua"), "");
}

TEST_F(ReentryScriptTest, AGrabMadeAgainWhileItCapturesKeepsWhatTheCaptureUses)
{
    EXPECT_EQ(runFile("reentry_grab.lua"), "");
}

TEST_F(ReentryScriptTest, RenderTexturesReachedFromTheirOwnDraw)
{
    EXPECT_EQ(runFile("reentry_textures.lua"), "");
}

TEST_F(ReentryScriptTest, ListenersOfADrawFreeWhatItDraws)
{
    EXPECT_EQ(runFile("reentry_frees.lua"), "");
}

}  // namespace
