#include "bindings/ScriptApi.h"

#include "bindings/ScriptClasses.h"
#include "bindings/ScriptTypes.h"
#include "tolua++.h"

// Each binding package (generated from its .pkg, or written by hand where the
// generator cannot express a member) defines tolua_<name>_open. The build
// lists the packages in ScriptPackages.inc.
#define QX_SCRIPT_PACKAGE(name) int tolua_##name##_open(lua_State* L);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE

int registerScriptApi(lua_State* L)
{
    tolua_open(L);
    registerScriptTypes(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    registerScriptClasses(L);
    tolua_endmodule(L);

    // Packages enter members into the tables made above; entering a class
    // again keeps its table, base and shared userdata table.
#define QX_SCRIPT_PACKAGE(name) tolua_##name##_open(L);
#include "ScriptPackages.inc"
#undef QX_SCRIPT_PACKAGE
    return 1;
}

int scriptClassCount()
{
    return static_cast<int>(scriptClasses().size());
}
