// Every member of the registered script API called with a nil self: the
// error it raises names the member as scripts call it. The members are read
// from the class tables the API entered, so a wrapper added by hand or a
// member renamed on registration is covered without a list kept here.

#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "tests/bindings/AllScriptModules.h"
#include "tests/bindings/ScriptTestState.h"

namespace {

// Walks the class tables (every name the registry maps to a class table and
// back), calls each function with a nil self (and a nil value for a
// setter), and collects as text what does not name the member: an error
// naming another function or variable, or an error in no binding's form
// (a static variable's setter, which has no self, refuses the nil value
// itself).
// Constructors answer to 'new' in every form. Also counts the members.
const char* const kWalk = R"LUA(
local registry = debug.getregistry()
local wrong, checked, named = {}, 0, 0
local classes = {}
for name, class in pairs(registry) do
    if type(name) == "string" and type(class) == "table" and rawget(registry, class) == name
        and not name:find("^const ") then
        classes[#classes + 1] = name
    end
end
table.sort(classes)
local function check(class, member, call, expected)
    checked = checked + 1
    local ok, message = pcall(call)
    if ok then
        return
    end
    message = tostring(message)
    -- A static variable has no self: its setter refuses the nil value
    -- itself, an error that names no member in any wrapper.
    if member:find("^%.set ") and message:find("invalid type in variable assignment", 1, true) then
        return
    end
    local said = message:match("in function '([^']*)'") or message:match("accessing variable '([^']*)'")
    if said == nil then
        wrong[#wrong + 1] = class .. "." .. member .. ": " .. message
    elseif said ~= expected then
        wrong[#wrong + 1] = class .. "." .. member .. " names '" .. said .. "'"
    else
        named = named + 1
    end
end
for _, class in ipairs(classes) do
    local members = registry[class]
    local names = {}
    for key in pairs(members) do
        if type(key) == "string" then
            names[#names + 1] = key
        end
    end
    table.sort(names)
    for _, key in ipairs(names) do
        local value = rawget(members, key)
        if type(value) == "function" and not key:find("^__") then
            local expected = key
            if key == ".call" or key == "new_local" then
                expected = "new"
            end
            check(class, key, function() return value(nil) end, expected)
        elseif key == ".get" or key == ".set" then
            local variables = {}
            for variable, access in pairs(value) do
                if type(variable) == "string" and type(access) == "function" then
                    variables[#variables + 1] = variable
                end
            end
            table.sort(variables)
            for _, variable in ipairs(variables) do
                local access = value[variable]
                check(class, key .. " " .. variable, function() return access(nil, nil) end, variable)
            end
        end
    end
end
NIL_SELF_WRONG = table.concat(wrong, "\n")
NIL_SELF_CHECKED = checked
NIL_SELF_NAMED = named
)LUA";

TEST(NilSelfNames, EveryMemberNamesItselfInItsError)
{
    ScriptTestState script{allScriptModules()};
    ASSERT_EQ(script.run(kWalk), "");
    lua_State* L = script.state();
    lua_getglobal(L, "NIL_SELF_WRONG");
    const std::string wrong = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_getglobal(L, "NIL_SELF_CHECKED");
    const int checked = static_cast<int>(lua_tointeger(L, -1));
    lua_getglobal(L, "NIL_SELF_NAMED");
    const int named = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 3);
    EXPECT_EQ(wrong, "");
    // The API has some two thousand members and accessors; all but the
    // static ones refuse a nil self.
    EXPECT_GT(checked, 2000);
    EXPECT_GT(named, checked * 3 / 4);
    RecordProperty("members", checked);
}

}  // namespace
