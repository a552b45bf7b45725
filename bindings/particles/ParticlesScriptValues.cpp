// What the generator cannot express: the collector of keyframe records (their
// virtual destructor), values of deleted records cleared, and the particle
// system's `emitter` variable, whose assignment moves ownership.
#include <string>

#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ScriptOwnership.h"
#include "bindings/WrapperChecks.h"
#include "core/ScriptCallGuard.h"
#include "particles/QXController.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystem.h"
#include "tolua++.h"

namespace {

void onRecordDeleted(QXController* record)
{
    if (lua_State* L = ScriptHost::state())
        ScriptObjectTracker::forgetValue(L, record, "QXController");
}

int getEmitter(lua_State* L)
{
    auto* self = wrapperchecks::variableSelf<QXParticleSystem>(L, "emitter");
    tolua_pushusertype(L, self->emitter, "QXParticleEmitter");
    return 1;
}

// The system deletes the emitter it held; one that another system holds
// moves here, so no emitter ever has two owners.
int setEmitter(lua_State* L)
{
    auto* self = wrapperchecks::variableSelf<QXParticleSystem>(L, "emitter");
    auto* value = wrapperchecks::assignedObject<QXParticleEmitter>(L, "QXParticleEmitter");
    const bool changed = value != self->emitter;
    self->setEmitter(value);
    if (changed && value)
        ScriptObjectTracker::adopt(L, value);
    return 0;
}

// A record made here belongs to the script, which collects it unless an
// affector or a system lists it first.
int createController(lua_State* L)
{
    wrapperchecks::check(L, "createController", {wrapperchecks::classTable("QXParticleSystem"), wrapperchecks::text()});
    const std::string kind = tolua_tocppstring(L, 2, nullptr);
    QXController* record = QXParticleSystem::createController(kind);
    tolua_pushusertype(L, record, "QXController");
    if (record)
        ScriptOwnership::collectTop(L);
    tolua_pushcppstring(L, kind);
    return 2;
}

template <lua_CFunction F>
void setAccessor(lua_State* L, const char* className, const char* table, const char* name)
{
    luaL_getmetatable(L, className);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, table);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushstring(L, name);
            ScriptCallGuard::push<F>(L, name);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace

int collectKeyframe(lua_State* L)
{
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    delete static_cast<QXController*>(slot ? *slot : nullptr);
    return 0;
}

int tolua_particles_script_values_open(lua_State* L)
{
    static const int observer = QXController::deleteObservers().add(&onRecordDeleted);
    (void)observer;
    luaL_getmetatable(L, "QXParticleSystem");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "createController");
        ScriptCallGuard::push<&createController>(L, "createController");
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    for (const char* className : {"QXParticleSystem", "QXParticleSystemRender"}) {
        setAccessor<&getEmitter>(L, className, ".get", "emitter");
        setAccessor<&setEmitter>(L, className, ".set", "emitter");
    }
    return 1;
}
