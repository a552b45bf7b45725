#include "bindings/ScriptCollectors.h"

#include <cstring>
#include <new>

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

void* heldObject(lua_State* L)
{
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    return slot ? *slot : nullptr;
}

template <class T>
int collectDelete(lua_State* L)
{
    delete static_cast<T*>(heldObject(L));
    return 0;
}

}  // namespace

int collectObject(lua_State* L)
{
    // The collector is the script letting go: what engine holders still
    // count on stays alive for them, and an object the engine is inside goes
    // once the engine has left it.
    QXLifetime::letGo(static_cast<QXObject*>(heldObject(L)));
    return 0;
}

int collectPlain(lua_State* L)
{
    // Value types are trivially destructible records: only the storage goes.
    if (void* value = heldObject(L))
        ::operator delete(value);
    return 0;
}

int collectFunction(lua_State* L)
{
    return collectDelete<QXFunction>(L);
}

int collectByteArray(lua_State* L)
{
    if (auto* bytes = static_cast<QXByteArray*>(heldObject(L)))
        bytes->destroy();
    return 0;
}

int collectTweenProp(lua_State* L)
{
    return collectDelete<QXTweenProp>(L);
}

int collectStringVector(lua_State* L)
{
    return collectDelete<QXStringVector>(L);
}

int collectTypeVector(lua_State* L)
{
    return collectDelete<QXTypeVector>(L);
}

int collectPointVector(lua_State* L)
{
    return collectDelete<QXPointVector>(L);
}

int collectXML(lua_State* L)
{
    return collectDelete<QXXML>(L);
}

namespace {

ScriptCollectorFunction sKeyframeCollector = nullptr;
ScriptCollectorFunction sStoryNodeCollector = nullptr;
ScriptCollectorFunction sStoryEventCollector = nullptr;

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
        return std::strcmp(cls.typeName, "QXXML") == 0 ? &collectXML : sStoryNodeCollector;
    case ScriptCollector::Keyframe:
        return sKeyframeCollector;
    case ScriptCollector::StoryEvent:
        return sStoryEventCollector;
    case ScriptCollector::None:
        break;
    }
    return nullptr;
}
