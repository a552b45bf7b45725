// The widgets' script API, run as a Lua file of plain asserts on the UI
// fixture's stage: test.root is the routing root, test.click(x, y) a press
// and release as the input code reports them, test.frame() draws.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "UITestSupport.h"
#include "assets/QXAssets.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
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

TEST_F(UIScriptTest, TextInputsFromScript)
{
    EXPECT_EQ(runFile("text_input.lua"), "");
    QXTextInput::releaseTextInput();
}

TEST_F(UIScriptTest, WidgetSetFromScript)
{
    EXPECT_EQ(runFile("widget_set.lua"), "");
}

}  // namespace
