// The widgets' script API, run as a Lua file of plain asserts on the UI
// fixture's stage: test.root is the routing root, test.click(x, y) a press
// and release as the input code reports them, test.mouse(type, x, y) one
// stage mouse event, test.frame() draws, test.advance() runs a frame's
// advance (listener changes, timers, the dispose pool and the frees that
// waited), test.cache(url, text) puts a document into the asset queue.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "UITestSupport.h"
#include "assets/QXAssets.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/core/CoreBindings.h"
#include "bindings/display/DisplayBindings.h"
#include "bindings/platform/PlatformBindings.h"
#include "bindings/render/RenderBindings.h"
#include "bindings/ui/UIBindings.h"
#include "core/QXObject.h"
#include "core/QXXMLTree.h"
#include "display/QXStage.h"
#include "tolua++.h"
#include "ui/QXTextInput.h"

namespace {

class UIScriptTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        sCurrent = this;
        auto* xml = new QXXMLTree();
        xml->loadText("<component name=\"panel\"><component name=\"ok\" type=\"checkbox\" text=\"OK\"/></component>");
        QXAssets::instance->XMLs["ui/cached.xml"] = xml;

        // The asset queue's class too, for scripts that take documents
        // from it: the areas in the order the engine registers them.
        registerCoreBindings(uiModules());
        registerRenderBindings(uiModules());
        registerDisplayBindings(uiModules());
        registerPlatformBindings(uiModules());
        registerUIBindings(uiModules());
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerScriptApi(L, uiModules());
        ScriptHost::attach(L);
        lua_newtable(L);
        tolua_pushusertype(L, root, "QXSprite");
        lua_setfield(L, -2, "root");
        lua_pushcfunction(L, &UIScriptTest::luaClick);
        lua_setfield(L, -2, "click");
        lua_pushcfunction(L, &UIScriptTest::luaFrame);
        lua_setfield(L, -2, "frame");
        lua_pushcfunction(L, &UIScriptTest::luaLiveCount);
        lua_setfield(L, -2, "liveCount");
        lua_pushcfunction(L, &UIScriptTest::luaMouse);
        lua_setfield(L, -2, "mouse");
        lua_pushcfunction(L, &UIScriptTest::luaAdvance);
        lua_setfield(L, -2, "advance");
        lua_pushcfunction(L, &UIScriptTest::luaCache);
        lua_setfield(L, -2, "cache");
        lua_setglobal(L, "test");
    }
    void TearDown() override
    {
        lua_gc(L, LUA_GCCOLLECT, 0);
        ScriptHost::detach(L);
        lua_close(L);
        sCurrent = nullptr;
        for (auto& entry : QXAssets::instance->XMLs)
            delete entry.second;
        QXAssets::instance->XMLs.clear();
        UITest::TearDown();
    }

    std::string runFile(const std::string& name)
    {
        const std::string path = std::string(QX_TEST_DATA_DIR) + "/lua/" + name;
        if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return message;
        }
        return std::string();
    }

    static int luaClick(lua_State* state)
    {
        sCurrent->click(static_cast<int>(luaL_checknumber(state, 1)), static_cast<int>(luaL_checknumber(state, 2)));
        return 0;
    }
    static int luaFrame(lua_State*)
    {
        sCurrent->frame();
        return 0;
    }
    static int luaMouse(lua_State* state)
    {
        sCurrent->mouse(static_cast<int>(luaL_checknumber(state, 1)), static_cast<int>(luaL_checknumber(state, 2)),
                        static_cast<int>(luaL_checknumber(state, 3)));
        return 0;
    }
    static int luaAdvance(lua_State*)
    {
        uiStage()->advance();
        return 0;
    }
    static int luaCache(lua_State* state)
    {
        const std::string url = luaL_checkstring(state, 1);
        auto* xml = new QXXMLTree();
        xml->loadText(luaL_checkstring(state, 2));
        auto& table = QXAssets::instance->XMLs;
        if (QXXML* old = table[url].get())
            delete old;
        table[url] = xml;
        return 0;
    }
    static int luaLiveCount(lua_State* state)
    {
        QXObject::Type* type = QXObject::TYPE(luaL_checkstring(state, 1));
        lua_pushinteger(state, type ? type->liveCount : -1);
        return 1;
    }

    lua_State* L = nullptr;
    static UIScriptTest* sCurrent;
};

UIScriptTest* UIScriptTest::sCurrent = nullptr;

TEST_F(UIScriptTest, WidgetsFromScript)
{
    EXPECT_EQ(runFile("widgets.lua"), "");
}

TEST_F(UIScriptTest, ClonesCopyWhatTheTreeHeldAndStayWithinTheirBound)
{
    EXPECT_EQ(runFile("clone.lua"), "");
}

TEST_F(UIScriptTest, TextInputsFromScript)
{
    EXPECT_EQ(runFile("text_input.lua"), "");
    QXTextInput::releaseTextInput();
}

TEST_F(UIScriptTest, WidgetSetFromScript)
{
    EXPECT_EQ(runFile("widget_set.lua"), "");
}

// Draws that reach the object being drawn: a tree put under a skin its own
// component draws is refused (the walk up goes through the skin's
// component), where it recursed until the stack ran out; a text
// input's field with a child, drawn into a render texture, reads its state
// after the children moved the state stack.
TEST_F(UIScriptTest, DrawsThatReachWhatIsBeingDrawn)
{
    ASSERT_EQ(luaL_loadstring(L, R"(
        local w = QXComponent:new()
        w:initWithEmpty()
        w:setWidth(40)
        w:setHeight(20)
        w:setBackground("ui/none.png")
        test.root:addChild(w)
        local skin = w:getBackground()
        -- The tree above the component, under its skin: the walk up from
        -- the skin goes through the component that draws it, and finds it.
        -- (The stage, put there before, is no container's child at all.)
        local parent = test.root:getParent()
        skin:addChild(test.root)
        assert(test.root:getParent() == parent)
        test.frame()
        test.frame()
        w:delete()

        local rt = QXRenderTexture:new()
        rt:create(64, 64)
        local input = QXTextInput:new()
        input:initWithEmpty()
        input:setWidth(100)
        input:setHeight(20)
        input:setTitleText("drawn")
        test.root:addChild(input)
        test.frame()
        local field = input:getTitle()
        for i = 1, 12 do field:addChild(QXSprite:new()) end
        rt:draw(field)
        field:removeChildren(true)
        test.frame()
        input:delete()
        rt:delete()
    )"),
              0);
    const int status = lua_pcall(L, 0, 0, 0);
    EXPECT_EQ(status, 0) << (status ? lua_tostring(L, -1) : "");
    QXTextInput::releaseTextInput();
}

// lifetimes.lua, its parts shared out so that each test stays short.
class UIFreesFromListeners : public UIScriptTest, public testing::WithParamInterface<const char*> {};

TEST_P(UIFreesFromListeners, NothingFreedIsTouched)
{
    lua_pushstring(L, GetParam());
    lua_setglobal(L, "sweep");
    EXPECT_EQ(runFile("lifetimes.lua"), "");
    QXTextInput::releaseTextInput();
}

INSTANTIATE_TEST_SUITE_P(Parts, UIFreesFromListeners,
                         testing::Values("document checkbox", "list", "tree", "combo", "bar view", "tab", "layout",
                                         "area", "rich"));

}  // namespace
