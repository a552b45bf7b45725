#include "bindings/ScriptCollectors.h"

#include <cstring>
#include <new>

#include "bindings/ScriptObjectTracker.h"
#include "bindings/ScriptReferences.h"
#include "core/QXByteArray.h"
#include "core/QXFunction.h"
#include "core/QXLifetime.h"
#include "core/QXObject.h"
#include "core/QXPointVector.h"
#include "core/QXStringVector.h"
#include "core/QXTweenProp.h"
#include "core/QXTypeVector.h"
#include "core/QXXML.h"
#include "tolua++.h"

namespace {

// Whether the value at index is of the type the metatable at registered
// stands for, or of a class derived from it: the runtime retypes a value to
// a more specific class when the same address is pushed as one.
bool isKindOf(lua_State* L, int value, int registered)
{
    if (!lua_getmetatable(L, value))
        return false;
    bool kind = lua_rawequal(L, -1, registered) != 0;
    if (!kind) {
        lua_pushstring(L, "tolua_super");
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_pushvalue(L, -2);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, registered);
            lua_rawget(L, LUA_REGISTRYINDEX);
            if (lua_isstring(L, -1)) {
                lua_rawget(L, -2);
                kind = lua_toboolean(L, -1) != 0;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return kind;
}

// The address a collector may free: the value at index 1, when it is a
// userdata registered for collection with this very collector. A collector
// is a field of its class table that a script can call by hand, on any value
// (one the engine owns, one already collected, a reference whose address is
// also its owner's); the runtime's own __gc does the same check before it
// calls. Null for anything else, and nothing is freed.
void* registeredFor(lua_State* L, lua_CFunction collector)
{
    if (lua_type(L, 1) != LUA_TUSERDATA)
        return nullptr;
    void* const* slot = static_cast<void* const*>(lua_touserdata(L, 1));
    void* address = slot ? *slot : nullptr;
    if (!address)
        return nullptr;
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool registered = false;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, address);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            const int metatable = lua_gettop(L);
            lua_pushstring(L, ".collector");
            lua_rawget(L, metatable);
            registered = lua_tocfunction(L, -1) == collector && isKindOf(L, 1, metatable);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return registered ? address : nullptr;
}

// After the free: the registration goes (a later __gc frees nothing), and
// the value and every reference into it read as deleted.
void forgetCollected(lua_State* L, void* address)
{
    ScriptObjectTracker::adoptValue(L, address, nullptr);
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    if (slot && *slot == address) {
        *slot = nullptr;
        if (lua_getmetatable(L, 1)) {
            lua_pushstring(L, "tolua_ubox");
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                lua_pushlightuserdata(L, address);
                lua_rawget(L, -2);
                const bool same = lua_rawequal(L, -1, 1) != 0;
                lua_pop(L, 1);
                if (same) {
                    lua_pushlightuserdata(L, address);
                    lua_pushnil(L);
                    lua_rawset(L, -3);
                }
            }
            lua_pop(L, 2);
        }
    }
    ScriptReferences::forgetReferences(L, address);
}

// The collector of values that are no engine objects: what the engine may
// still be inside (a value made before the running script call, handed to
// engine work below it) goes at the next flush; what the script made inside
// that call goes at once (QXLifetime::release).
template <class T>
int collectValue(lua_State* L, lua_CFunction self, void (*release)(T*))
{
    if (void* address = registeredFor(L, self)) {
        forgetCollected(L, address);
        T* value = static_cast<T*>(address);
        QXLifetime::release(value, [value, release] { release(value); });
    }
    return 0;
}

template <class T>
void deleteValue(T* value)
{
    delete value;
}

// Value types are trivially destructible records: only the storage goes.
void freePlain(void* value)
{
    ::operator delete(value);
}

void destroyByteArray(QXByteArray* bytes)
{
    bytes->destroy();
}

}  // namespace

int collectObject(lua_State* L)
{
    auto* object = static_cast<QXObject*>(registeredFor(L, &collectObject));
    // The collector is the script letting go: what engine holders still
    // count on stays alive for them, and an object the engine is inside goes
    // once the engine has left it. A piece whose holder refuses stays
    // registered, as the script's delete would leave it. The values the
    // object keeps by address stay anchored until it is destroyed: an
    // orphan still uses them.
    if (object && QXLifetime::letGo(object, QXLifetime::By::Collector))
        ScriptObjectTracker::forgetValue(L, object, "QXObject");
    return 0;
}

int collectPlain(lua_State* L)
{
    return collectValue<void>(L, &collectPlain, &freePlain);
}

int collectFunction(lua_State* L)
{
    return collectValue<QXFunction>(L, &collectFunction, &deleteValue<QXFunction>);
}

int collectByteArray(lua_State* L)
{
    return collectValue<QXByteArray>(L, &collectByteArray, &destroyByteArray);
}

int collectTweenProp(lua_State* L)
{
    return collectValue<QXTweenProp>(L, &collectTweenProp, &deleteValue<QXTweenProp>);
}

int collectStringVector(lua_State* L)
{
    return collectValue<QXStringVector>(L, &collectStringVector, &deleteValue<QXStringVector>);
}

int collectTypeVector(lua_State* L)
{
    return collectValue<QXTypeVector>(L, &collectTypeVector, &deleteValue<QXTypeVector>);
}

int collectPointVector(lua_State* L)
{
    return collectValue<QXPointVector>(L, &collectPointVector, &deleteValue<QXPointVector>);
}

int collectXML(lua_State* L)
{
    if (void* address = registeredFor(L, &collectXML)) {
        forgetCollected(L, address);
        QXXML::release(static_cast<QXXML*>(address));
    }
    return 0;
}

namespace {

ScriptCollectorFunction sKeyframeCollector = nullptr;
ScriptCollectorFunction sStoryNodeCollector = nullptr;
ScriptCollectorFunction sStoryEventCollector = nullptr;

// The areas' own collectors free the records they know; these entries check
// first that the value is registered for them, as every collector does.
int guardedCall(lua_State* L, lua_CFunction self, ScriptCollectorFunction inner)
{
    void* address = inner ? registeredFor(L, self) : nullptr;
    if (!address)
        return 0;
    inner(L);
    forgetCollected(L, address);
    return 0;
}

int collectKeyframeEntry(lua_State* L)
{
    return guardedCall(L, &collectKeyframeEntry, sKeyframeCollector);
}

int collectStoryNodeEntry(lua_State* L)
{
    return guardedCall(L, &collectStoryNodeEntry, sStoryNodeCollector);
}

int collectStoryEventEntry(lua_State* L)
{
    return guardedCall(L, &collectStoryEventEntry, sStoryEventCollector);
}

}  // namespace

void setKeyframeCollector(ScriptCollectorFunction collector)
{
    sKeyframeCollector = collector;
}

void setStoryCollectors(ScriptCollectorFunction node, ScriptCollectorFunction event)
{
    sStoryNodeCollector = node;
    sStoryEventCollector = event;
}

ScriptCollectorFunction scriptCollectorFor(const ScriptClass& cls)
{
    switch (cls.collector) {
    case ScriptCollector::Object:
        return &collectObject;
    case ScriptCollector::Plain:
        return &collectPlain;
    case ScriptCollector::Function:
        return &collectFunction;
    case ScriptCollector::ByteArray:
        return &collectByteArray;
    case ScriptCollector::TweenProp:
        return &collectTweenProp;
    case ScriptCollector::StringVector:
        return &collectStringVector;
    case ScriptCollector::PlainVector:
        return std::strcmp(cls.typeName, "QXTypeVector") == 0 ? &collectTypeVector : &collectPointVector;
    case ScriptCollector::Virtual:
        if (std::strcmp(cls.typeName, "QXXML") == 0)
            return &collectXML;
        return sStoryNodeCollector ? &collectStoryNodeEntry : nullptr;
    case ScriptCollector::Keyframe:
        return sKeyframeCollector ? &collectKeyframeEntry : nullptr;
    case ScriptCollector::StoryEvent:
        return sStoryEventCollector ? &collectStoryEventEntry : nullptr;
    case ScriptCollector::None:
        break;
    }
    return nullptr;
}
