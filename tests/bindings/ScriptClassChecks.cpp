/*
 * Compares the .collector entry in each class's two metatables with the function
 * scriptCollectorFor gives for that class, and gathers the differences as text.
 */
#include "tests/bindings/ScriptClassChecks.h"

#include <lua.hpp>

#include "bindings/ScriptCollectors.h"

std::string collectorMismatches(lua_State* L, ScriptClassGroup group)
{
    std::string mismatches;
    for (const ScriptClass& cls : group) {
        const ScriptCollectorFunction expected = scriptCollectorFor(cls);
        for (const std::string& name : {std::string(cls.typeName), "const " + std::string(cls.typeName)}) {
            luaL_getmetatable(L, name.c_str());
            lua_pushstring(L, ".collector");
            // Raw, so a collector inherited through a metatable's __index does not pass for the
            // class's own.
            lua_rawget(L, -2);
            const lua_CFunction found = lua_tocfunction(L, -1);
            lua_pop(L, 2);
            if (found != expected)
                mismatches += name + (found ? " has a collector not its kind's\n" : " has no collector\n");
        }
    }
    return mismatches;
}
