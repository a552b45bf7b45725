#include "bindings/ScriptHost.h"

#include <thread>

#include "tolua++.h"

#include "bindings/ScriptMethodCache.h"
#include "bindings/ScriptObjectTracker.h"

namespace {

lua_State*& clientState()
{
    static lua_State* state = nullptr;
    return state;
}

lua_State*& closing()
{
    static lua_State* state = nullptr;
    return state;
}

std::thread::id& ownerThread()
{
    static std::thread::id owner;
    return owner;
}

}  // namespace

void ScriptHost::attach(lua_State* L)
{
    clientState() = L;
    ownerThread() = std::this_thread::get_id();
    ScriptObjectTracker::install();
    // Every class is entered by now, as the host takes the state over. From
    // here member reads on objects are remembered per class, and class tables
    // answer for their bases.
    ScriptMethodCache::install(L);
}

void ScriptHost::detach(lua_State* L)
{
    if (clientState() == L)
        clientState() = nullptr;
}

void ScriptHost::close(lua_State* L)
{
    if (!L)
        return;
    const bool client = clientState() == L;
    detach(L);
    if (client)
        closing() = L;
    lua_close(L);
    closing() = nullptr;
}

lua_State* ScriptHost::closingState()
{
    if (std::this_thread::get_id() != ownerThread())
        return nullptr;
    return closing();
}

lua_State* ScriptHost::state()
{
    // Only the thread that runs the client scripts may touch the state; an
    // object freed on another thread has no script value to clear there.
    if (std::this_thread::get_id() != ownerThread())
        return nullptr;
    return clientState();
}
