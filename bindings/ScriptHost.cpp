#include "bindings/ScriptHost.h"

#include "bindings/ScriptObjectTracker.h"

namespace {

lua_State*& clientState()
{
    static lua_State* state = nullptr;
    return state;
}

}  // namespace

void ScriptHost::attach(lua_State* L)
{
    clientState() = L;
    ScriptObjectTracker::install();
}

void ScriptHost::detach(lua_State* L)
{
    if (clientState() == L)
        clientState() = nullptr;
}

lua_State* ScriptHost::state()
{
    return clientState();
}
