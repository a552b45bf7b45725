/*
 * Creates tolua++ class tables group by group and records in the Lua registry which classes a
 * state already has. enterScriptClasses first checks that the whole group is listed, then walks
 * the class order, testing each class's position and base before making its table and marking it.
 * The record outlives the call, so groups entered later are checked against earlier ones.
 */
#include "bindings/ScriptClasses.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "bindings/ScriptClassOrder.h"
#include "bindings/ScriptCollectors.h"
#include "tolua++.h"

namespace {

// Registry table of the classes entered into a state: type name -> true, and
// at index 0 the position in the class order of the last one.
const char kEnteredKey[] = "qx_entered_script_classes";

// Pushes the state's table of entered classes, made on first use.
void pushEnteredTable(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kEnteredKey);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    // lua_setfield pops what it stores, so a copy goes to the registry and the table itself stays
    // on top for the caller to pop.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kEnteredKey);
}

bool isEntered(lua_State* L, int entered, const char* typeName)
{
    lua_getfield(L, entered, typeName);
    const bool found = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return found;
}

int lastPosition(lua_State* L, int entered)
{
    lua_rawgeti(L, entered, 0);
    // With nothing entered yet the answer is -1, below every real position, so the first class
    // always passes the order test.
    const int position = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : -1;
    lua_pop(L, 1);
    return position;
}

void markEntered(lua_State* L, int entered, const char* typeName, int position)
{
    lua_pushboolean(L, 1);
    lua_setfield(L, entered, typeName);
    lua_pushinteger(L, position);
    lua_rawseti(L, entered, 0);
}

[[noreturn]] void wiringFault(const ScriptClass& cls, const std::string& what)
{
    throw std::logic_error(std::string("script class ") + cls.typeName + " " + what);
}

void enterClass(lua_State* L, const ScriptClass& cls)
{
    tolua_cclass(L, cls.scriptName, cls.typeName, cls.baseName, scriptCollectorFor(cls));
    tolua_beginmodule(L, cls.scriptName);
    for (const ScriptConstant& constant : cls.constants)
        tolua_constant(L, constant.name, constant.value);
    tolua_endmodule(L);
}

}  // namespace

const ScriptClass* ScriptClassGroup::find(const char* typeName) const
{
    for (const ScriptClass& cls : *this) {
        if (std::strcmp(cls.typeName, typeName) == 0)
            return &cls;
    }
    return nullptr;
}

void enterScriptClasses(lua_State* L, ScriptClassGroup group)
{
    const std::vector<const char*>& order = scriptClassOrder();
    // Done before any table is made: the walk below visits listed names only and would silently
    // pass over a class missing from the order.
    for (const ScriptClass& cls : group) {
        bool listed = false;
        for (const char* typeName : order)
            listed = listed || std::strcmp(typeName, cls.typeName) == 0;
        if (!listed)
            wiringFault(cls, "is not in the class order");
    }

    pushEnteredTable(L);
    // An absolute index, since the modules opened below push their tables above this one.
    const int entered = lua_gettop(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    for (int position = 0; position < static_cast<int>(order.size()); ++position) {
        const ScriptClass* cls = group.find(order[position]);
        if (!cls)
            continue;
        // Inside one call positions only rise, so this catches a group entered too late: after a
        // class at 40, one at 12 throws and one at 41 passes.
        if (position < lastPosition(L, entered))
            wiringFault(*cls, "comes too late: its area is registered after an area that follows it in the order");
        // A base from the same group counts too, because each class is marked before the next one
        // is tested.
        if (*cls->baseName && !isEntered(L, entered, cls->baseName))
            wiringFault(*cls, std::string("comes before its base ") + cls->baseName);
        if (*cls->outerName) {
            // Nested records live inside their outer class's table.
            tolua_beginmodule(L, cls->outerName);
            enterClass(L, *cls);
            tolua_endmodule(L);
        } else {
            enterClass(L, *cls);
        }
        markEntered(L, entered, cls->typeName, position);
    }
    tolua_endmodule(L);
    lua_pop(L, 1);
}

int enteredScriptClassCount(lua_State* L)
{
    pushEnteredTable(L);
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        // Index 0 holds the last position, not a class, so only string keys count: three classes
        // make four entries and give 3.
        if (lua_type(L, -2) == LUA_TSTRING)
            ++count;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return count;
}
