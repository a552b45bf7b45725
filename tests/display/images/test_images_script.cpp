// The display classes' script API, run as Lua files of plain asserts. The
// scripts build trees under `test.root` and read frames back through
// test.frame() and test.pixel(x, y).
#include "images/ImageTestSupport.h"
#include "tests/support/TestModules.h"

#include <lua.hpp>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/display/DisplayBindings.h"
#include "core/QXEvent.h"
#include "core/QXScheduler.h"
#include "display/QXImage.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/LuaChunk.h"
#include "tolua++.h"

namespace {

ImagePixelTest* sCurrent = nullptr;

class ScriptDisplayTest : public ImagePixelTest {
protected:
    void SetUp() override
    {
        ImagePixelTest::SetUp();
        sCurrent = this;
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerDisplayBindings(testModules());
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
        lua_newtable(L);
        tolua_pushusertype(L, root, "QXSprite");
        lua_setfield(L, -2, "root");
        lua_pushcfunction(L, &ScriptDisplayTest::luaFrame);
        lua_setfield(L, -2, "frame");
        lua_pushcfunction(L, &ScriptDisplayTest::luaPixel);
        lua_setfield(L, -2, "pixel");
        lua_pushcfunction(L, &ScriptDisplayTest::luaAdvance);
        lua_setfield(L, -2, "advance");
        lua_pushcfunction(L, &ScriptDisplayTest::luaEngineDelete);
        lua_setfield(L, -2, "engineDelete");
        lua_pushcfunction(L, &ScriptDisplayTest::luaTexture);
        lua_setfield(L, -2, "texture");
        lua_pushcfunction(L, &ScriptDisplayTest::luaAddressOf);
        lua_setfield(L, -2, "addressOf");
        lua_pushcfunction(L, &ScriptDisplayTest::luaAdvanceStage);
        lua_setfield(L, -2, "advanceStage");
        lua_setglobal(L, "test");
    }
    void TearDown() override
    {
        ScriptHost::detach(L);
        lua_close(L);
        sCurrent = nullptr;
        ImagePixelTest::TearDown();
        for (auto& texture : textures)
            texture->dispose();
    }

    std::string runFile(const std::string& name)
    {
        return runLuaFile(L, std::string(QX_TEST_DATA_DIR) + "/images/lua/" + name);
    }

    static int luaFrame(lua_State*)
    {
        static_cast<ScriptDisplayTest*>(sCurrent)->frame();
        return 0;
    }
    static int luaPixel(lua_State* state)
    {
        int x = static_cast<int>(luaL_checkinteger(state, 1));
        int y = static_cast<int>(luaL_checkinteger(state, 2));
        lua_pushnumber(state, static_cast<double>(static_cast<ScriptDisplayTest*>(sCurrent)->pixel(x, y) & 0xFFFFFF));
        return 1;
    }
    static int luaAdvance(lua_State* state)
    {
        QXScheduler::instance()->advance(static_cast<float>(luaL_checknumber(state, 1)));
        return 0;
    }
    static int luaEngineDelete(lua_State* state)
    {
        delete static_cast<QXObject*>(tolua_tousertype(state, 1, nullptr));
        return 0;
    }

    // test.texture(w, h, rgb): a solid opaque texture owned by the test.
    static int luaTexture(lua_State* state)
    {
        auto* self = static_cast<ScriptDisplayTest*>(sCurrent);
        int w = static_cast<int>(luaL_checkinteger(state, 1));
        int h = static_cast<int>(luaL_checkinteger(state, 2));
        uint32_t rgb = static_cast<uint32_t>(luaL_checknumber(state, 3));
        QXTexture* texture =
            ImageEnvironment::context->createTexture(w, h, 0, false, false, self->solid(w, h, 0xFF000000u | rgb));
        self->textures.emplace_back(texture);
        tolua_pushusertype(state, texture, "QXTexture");
        return 1;
    }
    // test.advanceStage(ms): one frame tick of the stage (ENTER_FRAME, then
    // the scheduler) ms milliseconds after the last.
    static int luaAdvanceStage(lua_State* state)
    {
        QXStage* stage = ImageEnvironment::stage;
        // The stage reads no platform clock here: tick the scheduler by hand
        // after the frame event.
        QXEvent event(stage, QXEvent::ENTER_FRAME);
        stage->dispatch(&event);
        QXScheduler::instance()->advance(static_cast<float>(luaL_checknumber(state, 1)));
        return 0;
    }
    // test.addressOf(value): the address a script value points at, 0 once
    // the value was cleared.
    static int luaAddressOf(lua_State* state)
    {
        void** slot = static_cast<void**>(lua_touserdata(state, 1));
        lua_pushnumber(state, slot && *slot ? static_cast<double>(reinterpret_cast<uintptr_t>(*slot)) : 0.0);
        return 1;
    }

    lua_State* L = nullptr;
    std::vector<std::unique_ptr<QXTexture>> textures;
};

TEST_F(ScriptDisplayTest, DisplayObjectsContainersAndImages)
{
    EXPECT_EQ(runFile("display_api.lua"), "");
}
TEST_F(ScriptDisplayTest, ValuesIntoAnObjectDieWithIt)
{
    EXPECT_EQ(runFile("records.lua"), "");
}
// Sprites made and deleted every frame without a forced collection: the Lua
// heap after 8N frames stays within the slack of the heap after N.
TEST_F(ScriptDisplayTest, HeapStaysFlatWhenSpritesAreMadeAndDeletedEveryFrame)
{
    EXPECT_EQ(runFile("sprite_churn.lua"), "");
}
TEST_F(ScriptDisplayTest, ImageAnimLayersAndRenderTextures)
{
    EXPECT_EQ(runFile("anim_layers.lua"), "");
}
TEST_F(ScriptDisplayTest, TheStageDrawnAsAnObjectDrawsItsChildrenAndRunsNoFrame)
{
    EXPECT_EQ(runFile("stage_drawn.lua"), "");
}
TEST_F(ScriptDisplayTest, IntegerArgumentsSaturate)
{
    EXPECT_EQ(runFile("script_numbers.lua"), "");
}
TEST_F(ScriptDisplayTest, ValuesHandedToTheEngineOutliveTheScriptsHold)
{
    EXPECT_EQ(runFile("script_values_held.lua"), "");
}

}  // namespace
