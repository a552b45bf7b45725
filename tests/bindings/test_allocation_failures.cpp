// An allocation failure anywhere under a script call is a script error whose
// text says memory, and the state goes on: each snippet below runs with its
// kth operator new failing, for every k its run makes (up to a bound, then a
// spread of later ones), and a later call must work. A snippet may also
// complete, where the engine absorbed the failure itself.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tolua++.h>
#include <lua.hpp>

#include "core/QXLifetime.h"
#include "core/ScriptCallGuard.h"
#include "display/QXDisplayContainer.h"
#include "tests/bindings/AllScriptModules.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/AllocationFaults.h"
#include "ui/QXComponent.h"

// A snippet cut short by a failure leaves behind what it made with new,
// which only the script's own delete would free, and an object made just
// before the failure of its hand-over to the script is lost with it: leaks
// here are the price of going on, so the binary runs without leak detection
// (ctest's environment says the same).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

// The harness arms the injector from inside the state and runs the snippet
// under pcall there, so that no allocation of the test's own (the error
// text's string, the message handler) can be the one that fails.
int faultsCount(lua_State*)
{
    AllocationFaults::count();
    return 0;
}

int faultsDisarm(lua_State* L)
{
    AllocationFaults::disarm();
    lua_pushnumber(L, static_cast<lua_Number>(AllocationFaults::allocations()));
    lua_pushnumber(L, static_cast<lua_Number>(AllocationFaults::failures()));
    return 2;
}

const char* const kHarness = R"(
local arm, disarm, code = ...
local chunk = assert(loadstring(code, '=snippet'))
arm()
local ok, err = pcall(chunk)
local allocations, failures = disarm()
if ok then
    return '', allocations, failures
end
return type(err) == 'string' and err or ('(a ' .. type(err) .. ')'), allocations, failures
)";

struct Outcome {
    std::string error;
    long allocations = 0;
    long failures = 0;
};

class ArmedScript {
public:
    ArmedScript() : script(allScriptModules()) {}

    // Runs code with arm (a function of the injector; null: the nth
    // allocation fails) called first; the injector is disarmed before the
    // harness returns.
    Outcome run(const std::string& code, lua_CFunction arm, long nth = 0)
    {
        AllocationFaultScope scope;
        lua_State* L = script.state();
        const int top = lua_gettop(L);
        Outcome outcome;
        if (luaL_loadstring(L, kHarness) != 0) {
            outcome.error = "harness does not load";
            lua_settop(L, top);
            return outcome;
        }
        lua_pushnumber(L, static_cast<lua_Number>(nth));
        lua_pushcclosure(L, arm ? arm : armNth, 1);
        lua_pushcfunction(L, faultsDisarm);
        lua_pushlstring(L, code.data(), code.size());
        if (lua_pcall(L, 3, 3, 0) != 0) {
            outcome.error = std::string("harness failed: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            outcome.error = lua_tostring(L, -3);
            outcome.allocations = static_cast<long>(lua_tonumber(L, -2));
            outcome.failures = static_cast<long>(lua_tonumber(L, -1));
        }
        lua_settop(L, top);
        return outcome;
    }

    ScriptTestState script;

private:
    static int armNth(lua_State* L)
    {
        AllocationFaults::failNth(static_cast<long>(lua_tonumber(L, lua_upvalueindex(1))));
        return 0;
    }
};

struct Snippet {
    const char* area;
    const char* code;
};

// Object creation, setters taking strings, calls that build lists, loads
// from bytes, and a callback the engine makes into the script and back.
const Snippet kSnippets[] = {
    {"core: byte array texts",
     "local b = QXByteArray:new() b:init(64) b:writeUTF(string.rep('x', 40)) b:setPosition(0)\n"
     "assert(#b:readUTF() == 40) b:delete()"},
    {"core: string list",
     "local v = QXStringVector:new() for i = 1, 12 do v:push('a rather long item ' .. i) end\n"
     "assert(v:get(2) == 'a rather long item 3') v:insert(0, 'first') v:erase(1)"},
    {"core: utilities",
     "assert(QXUtils:encodeURI('a b/c?d=e&f ' .. string.rep('z', 40)) ~= '') "
     "assert(#QXUtils:toUpperCase(string.rep('abc', 20)) == 60)"},
    // The engine reports a listener's error itself ("[LUA ERROR]") and goes
    // on: execute returns either way.
    {"core: callback through the engine",
     "local seen = 0 local f = QXFunction:new(function() seen = seen + #QXUtils:toLowerCase(string.rep('ABC', 10)) "
     "end)\n"
     "f:execute()"},
    {"core: xml written, saved to bytes and loaded back",
     "local x = QXPlatform:instance():createXML() x:init('root') x:write('name', 'a value long enough to allocate') "
     "x:setInt('n', 3)\n"
     "local b = QXByteArray:new() b:init(256) x:save(b) b:setPosition(0)\n"
     "local y = QXPlatform:instance():createXML() y:load(b) x:delete() y:delete() b:delete()"},
    {"display: a tree of named sprites",
     "local c = QXDisplayContainer:new() for i = 1, 4 do local s = QXSprite:new() s:setName('a sprite of the tree ' .. "
     "i)\n"
     "c:addChild(s) end assert(c:getChild('a sprite of the tree 3')) c:removeChildren(true) c:delete()"},
    {"ui: text field and list",
     "local t = QXTextField:new() t:setText('hello ' .. string.rep('w', 30)) assert(#t:getText() > 0)\n"
     "local l = QXList:new() for i = 1, 3 do l:addItem(QXCheckBox:new()) end t:delete() l:delete()"},
    {"world: scene, map and story",
     "local s = QXScene:new() local m = QXMap:new()\n"
     "local story = QXStory:new() story:addNode(QXStoryNode:new()) story:delete() s:delete() m:delete()"},
    {"particles: effect and particle system",
     "local e = QXEffectSystem:new() e:setResUrl('effects/none/of/these/exist.eff') local p = "
     "QXParticleSystemRender:new()\n"
     "p:delete() e:delete()"},
    {"assets: a byte array by url",
     "local a = QXAssets:instance() local b = a:getByteArray('none/of/these/exist/missing.bin')"},
};

// Every k up to this bound, then this many more spread over the rest.
constexpr long kEveryUpTo = 60;
constexpr long kSpread = 40;

std::vector<long> stepsFor(long total)
{
    std::vector<long> steps;
    for (long k = 1; k <= std::min(total, kEveryUpTo); ++k)
        steps.push_back(k);
    if (total > kEveryUpTo) {
        const long rest = total - kEveryUpTo;
        for (long i = 1; i <= kSpread; ++i)
            steps.push_back(kEveryUpTo + std::max(1L, rest * i / kSpread));
        steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    }
    return steps;
}

TEST(AllocationFailures, UnderAScriptCallAreScriptErrorsAndTheStateGoesOn)
{
    ArmedScript armed;
    for (const Snippet& snippet : kSnippets) {
        SCOPED_TRACE(snippet.area);
        const Outcome counted = armed.run(snippet.code, faultsCount);
        ASSERT_EQ(counted.error, "");
        ASSERT_GT(counted.allocations, 0) << "the snippet allocates nothing: it tests nothing";
        long memoryErrors = 0;
        for (long k : stepsFor(counted.allocations)) {
            const Outcome outcome = armed.run(snippet.code, nullptr, k);
            ASSERT_EQ(outcome.failures, k <= outcome.allocations ? 1 : 0) << "k = " << k;
            if (!outcome.error.empty()) {
                // The guard's "not enough memory for <member>", or a member's
                // own text for a failure it handles ("init: no memory for
                // 64 bytes").
                EXPECT_NE(outcome.error.find(" memory for "), std::string::npos)
                    << "k = " << k << ": " << outcome.error;
                ++memoryErrors;
            }
            // The state is still usable: a later call works.
            ASSERT_EQ(armed.script.run("local s = QXSprite:new() s:setName('after the failure') assert(s:getName() == "
                                       "'after the failure')\n"
                                       "s:delete()"),
                      "")
                << "k = " << k;
        }
        EXPECT_TRUE(memoryErrors > 0 || std::string(snippet.area).find("callback") != std::string::npos)
            << "no failure reached the script";
    }
}

// The components of a tree, the top first.
std::vector<QXDisplayObject*> treeOf(QXDisplayObject* top)
{
    std::vector<QXDisplayObject*> nodes{top};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (auto* container = dynamic_cast<QXDisplayContainer*>(nodes[i]))
            nodes.insert(nodes.end(), container->children.begin(), container->children.end());
    return nodes;
}

// A clone that memory runs out under, anywhere in the copy, keeps nothing:
// no partial copy is left in the tree it was going into (a component cloned
// into itself), and what it made is freed. A copy made whole stays, also
// when the failure came after it, while it was handed to the script.
TEST(AllocationFailures, ACloneCutShortKeepsNothing)
{
    ArmedScript armed;
    ASSERT_EQ(armed.script.run("X = QXComponent:new() X:setTitleText('a title') "
                               "for i = 1, 3 do local c = QXComponent:new() c:setTitleText('item ' .. i) "
                               "c:addChild(QXComponent:new()) X:addChild(c) end"),
              "");
    lua_State* L = armed.script.state();
    lua_getglobal(L, "X");
    auto* top = static_cast<QXComponent*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(top, nullptr);
    const std::size_t whole = treeOf(top).size();
    const int live = QXComponent::sType.liveCount;
    // Takes a whole copy out again, so every run starts from the same tree.
    auto dropCopy = [&]() {
        if (top->numChildren() == 3)
            return;
        ASSERT_EQ(top->numChildren(), 4);
        std::vector<QXDisplayObject*> copy = treeOf(top->getChildAt(3));
        ASSERT_EQ(copy.size(), whole) << "a partial copy was kept";
        for (auto it = copy.rbegin(); it != copy.rend(); ++it)
            QXLifetime::free(*it);
    };
    const Outcome counted = armed.run("X:clone(X)", faultsCount);
    ASSERT_EQ(counted.error, "");
    dropCopy();
    long memoryErrors = 0;
    for (long k : stepsFor(counted.allocations)) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const Outcome outcome = armed.run("X:clone(X)", nullptr, k);
        if (!outcome.error.empty()) {
            EXPECT_NE(outcome.error.find("not enough memory for clone"), std::string::npos) << outcome.error;
            ++memoryErrors;
        }
        dropCopy();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(QXComponent::sType.liveCount, live);
    }
    EXPECT_GT(memoryErrors, 0);
}

// The text names the member the script called, generated or written by hand.
TEST(AllocationFailures, TheErrorNamesTheMemberCalled)
{
    ArmedScript armed;
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"local v = QXStringVector:new() v:push(string.rep('x', 100000))", "not enough memory for push"},
        {"QXUtils:toUpperCase(string.rep('x', 100000))", "not enough memory for toUpperCase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Every block of at least this size fails: the big text's copy.
        AllocationFaultScope scope;
        ASSERT_EQ(armed.run(c.code, faultsCount).error, "");
        AllocationFaults::failFrom(50000);
        std::string error;
        {
            lua_State* L = armed.script.state();
            if (luaL_loadstring(L, c.code) == 0 && lua_pcall(L, 0, 0, 0) != 0)
                error = lua_isstring(L, -1) ? lua_tostring(L, -1) : std::string("(a ") + luaL_typename(L, -1) + ")";
            AllocationFaults::disarm();
            lua_settop(L, 0);
        }
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// Every C function reachable in a state: through tables (keys, values and
// metatables), userdata metatables and C closures' upvalues, from the globals
// and the registry. The value of a key in skipKeys is not followed.
class FunctionWalk {
public:
    FunctionWalk(lua_State* L, std::set<std::string> skipKeys) : L(L), mSkipKeys(std::move(skipKeys)) {}

    std::set<lua_CFunction> fromRoots()
    {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        walk();
        lua_pushvalue(L, LUA_REGISTRYINDEX);
        walk();
        return mFound;
    }

    // The key each function was found under, for the failure message.
    std::string whereFound(lua_CFunction function) const
    {
        auto it = mWhere.find(function);
        return it == mWhere.end() ? "?" : it->second;
    }

private:
    // Walks the value on top and pops it.
    void walk(const std::string& key = "")
    {
        const int type = lua_type(L, -1);
        if (type != LUA_TTABLE && type != LUA_TFUNCTION && type != LUA_TUSERDATA) {
            lua_pop(L, 1);
            return;
        }
        if (!mSeen.insert(lua_topointer(L, -1)).second) {
            lua_pop(L, 1);
            return;
        }
        const int at = lua_gettop(L);
        if (type == LUA_TFUNCTION) {
            if (lua_iscfunction(L, at)) {
                const lua_CFunction function = lua_tocfunction(L, at);
                mFound.insert(function);
                mWhere.emplace(function, key);
                for (int n = 1; lua_getupvalue(L, at, n); ++n)
                    walk(key + " upvalue");
            }
        } else {
            if (lua_getmetatable(L, at))
                walk(key + " metatable");
            if (type == LUA_TTABLE) {
                lua_pushnil(L);
                while (lua_next(L, at) != 0) {
                    const std::string name = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
                    if (mSkipKeys.count(name)) {
                        lua_pop(L, 1);
                    } else {
                        walk(name);
                    }
                    lua_pushvalue(L, -1);
                    walk(name + " (key)");
                }
            }
        }
        lua_settop(L, at - 1);
    }

    lua_State* L;
    std::set<std::string> mSkipKeys;
    std::set<const void*> mSeen;
    std::set<lua_CFunction> mFound;
    std::map<lua_CFunction, std::string> mWhere;
};

int collectNothing(lua_State*)
{
    return 0;
}

// What Lua's libraries and the binding runtime bring by themselves: a bare
// state with a class entered as the engine enters its own.
std::set<lua_CFunction> runtimeFunctions()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    tolua_open(L);
    tolua_usertype(L, "Plain");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_cclass(L, "Plain", "Plain", "", collectNothing);
    tolua_endmodule(L);
    std::set<lua_CFunction> found = FunctionWalk(L, {}).fromRoots();
    lua_close(L);
    return found;
}

// No registration of the script API bypasses the guard: every C function a
// script can reach in the entered API, past those of Lua and the binding
// runtime, is a guarded one. Collectors are the exception: the runtime calls
// them on a value it lets go, and what they free is freed in destructors,
// which cannot throw.
TEST(AllocationFailures, EveryFunctionTheApiRegistersIsGuarded)
{
    const std::set<lua_CFunction> runtime = runtimeFunctions();
    ScriptTestState script(allScriptModules());
    lua_State* L = script.state();
    // The test's own helpers (the table "test") are not part of the API.
    FunctionWalk walk(L, {".collector", "test"});
    const std::set<lua_CFunction> found = walk.fromRoots();
    int guarded = 0;
    for (lua_CFunction function : found) {
        if (runtime.count(function))
            continue;
        if (ScriptCallGuard::isGuarded(function))
            ++guarded;
        else
            ADD_FAILURE() << "not guarded: the function under " << walk.whereFound(function);
    }
    // The API's members are thousands: a walk that found few went wrong.
    EXPECT_GT(guarded, 1000);
}

}  // namespace
