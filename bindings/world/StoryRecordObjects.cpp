// The members of the cut-scene classes the generated wrappers cannot
// express: fields held weakly (an event's node, a node's story and
// objects), which read nil once the object is gone; the list
// additions, after which the owner alone deletes the value, so a script's
// collector never frees it a second time; and the two start operations,
// which refuse a missing node or story with the usual argument error rather
// than run on nothing. Values of records the engine deletes are cleared.
#include <tolua++.h>

#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ToluaFix.h"
#include "character/QXRole.h"
#include "core/ScriptNumber.h"
#include "ui/QXLayout.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryCamera.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryNode.h"
#include "world/story/QXStoryRecords.h"

namespace {

template <class T>
T* self(lua_State* L, const char* type, const char* member)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, type, 0, &err)) {
        tolua_error(L, (std::string("#ferror in function '") + member + "'.").c_str(), &err);
        return nullptr;
    }
    auto* object = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (!object)
        luaL_error(L, "invalid 'self' in function '%s'", member);
    return object;
}

// A non-nil value of type at index, or the wrapper's argument error.
template <class T>
T* argument(lua_State* L, int index, const char* type, const char* function)
{
    tolua_Error err;
    if (lua_isnil(L, index) || !tolua_isusertype(L, index, type, 0, &err)) {
        err.index = index;
        err.array = 0;
        err.type = type;
        tolua_error(L, (std::string("#ferror in function '") + function + "'.").c_str(), &err);
        return nullptr;
    }
    return static_cast<T*>(tolua_tousertype(L, index, nullptr));
}

template <class T>
int pushOrNil(lua_State* L, T* value, const char* type)
{
    if (value)
        tolua_pushusertype(L, value, type);
    else
        lua_pushnil(L);
    return 1;
}

// nil or a value of type at index 2 of a variable's setter.
template <class T>
T* assigned(lua_State* L, const char* type)
{
    tolua_Error err;
    if (!lua_isnil(L, 2) && !tolua_isusertype(L, 2, type, 0, &err))
        tolua_error(L, "#vinvalid type in variable assignment.", &err);
    return static_cast<T*>(tolua_tousertype(L, 2, nullptr));
}

int optionalIndex(lua_State* L, int at)
{
    return lua_isnoneornil(L, at) ? -1 : ScriptNumber::to<int>(luaL_checknumber(L, at));
}

// --- weak fields ---

#define QX_WEAK_FIELD(Record, field, Type)                 \
    int get_##Record##_##field(lua_State* L)               \
    {                                                      \
        Record* record = self<Record>(L, #Record, #field); \
        return pushOrNil(L, record->field.get(), #Type);   \
    }                                                      \
    int set_##Record##_##field(lua_State* L)               \
    {                                                      \
        Record* record = self<Record>(L, #Record, #field); \
        record->field = assigned<Type>(L, #Type);          \
        return 0;                                          \
    }

QX_WEAK_FIELD(QXStoryEvent, node, QXStoryNode)
QX_WEAK_FIELD(QXStoryNode, story, QXStory)
QX_WEAK_FIELD(QXStoryNode, role, QXRole)
QX_WEAK_FIELD(QXStoryNode, ui, QXLayout)
QX_WEAK_FIELD(QXStoryNode, effect, QXEffectSystem)

#undef QX_WEAK_FIELD

// --- list additions ---

int addCamera(lua_State* L)
{
    QXStory* story = self<QXStory>(L, "QXStory", "addCamera");
    auto* camera = argument<QXStoryCamera>(L, 2, "QXStoryCamera", "addCamera");
    const int before = story->getCameraCount();
    story->addCamera(camera, optionalIndex(L, 3));
    if (story->getCameraCount() != before)
        ScriptObjectTracker::adoptValue(L, camera);
    return 0;
}

int addNode(lua_State* L)
{
    QXStory* story = self<QXStory>(L, "QXStory", "addNode");
    auto* node = argument<QXStoryNode>(L, 2, "QXStoryNode", "addNode");
    const int before = story->getNodeCount();
    story->addNode(node, optionalIndex(L, 3));
    if (story->getNodeCount() != before)
        ScriptObjectTracker::adoptValue(L, node);
    return 0;
}

int addEvent(lua_State* L)
{
    QXStoryNode* node = self<QXStoryNode>(L, "QXStoryNode", "addEvent");
    auto* event = argument<QXStoryEvent>(L, 2, "QXStoryEvent", "addEvent");
    const int before = node->getEventCount();
    node->addEvent(event, optionalIndex(L, 3));
    if (node->getEventCount() != before)
        ScriptObjectTracker::adoptValue(L, event);
    return 0;
}

// --- start ---

int startEvent(lua_State* L)
{
    QXStoryEvent* event = self<QXStoryEvent>(L, "QXStoryEvent", "start");
    QXStory* story = argument<QXStory>(L, 2, "QXStory", "start");
    if (!event->node.get())
        return luaL_error(L, "error in function 'start'.\n     the event's 'node' is nil; 'QXStoryNode' expected.");
    event->start(story);
    return 0;
}

int startNode(lua_State* L)
{
    QXStoryNode* node = self<QXStoryNode>(L, "QXStoryNode", "start");
    if (!node->story.get())
        return luaL_error(L, "error in function 'start'.\n     the node's 'story' is nil; 'QXStory' expected.");
    node->start();
    return 0;
}

// The engine deleted a record: script values of it read as invalid.
void onRecordDestroyed(void* record, const char* type)
{
    if (lua_State* L = ScriptHost::state())
        ScriptObjectTracker::forgetValue(L, record, type);
}

}  // namespace

int tolua_world_story_records_open(lua_State* L)
{
    static const int observer = QXStoryRecords::destroyed().add(&onRecordDestroyed);
    (void)observer;
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXStory");
    tolua_function(L, "addCamera", &addCamera);
    tolua_function(L, "addNode", &addNode);
    tolua_endmodule(L);
    tolua_beginmodule(L, "QXStoryEvent");
    tolua_variable(L, "node", &get_QXStoryEvent_node, &set_QXStoryEvent_node);
    tolua_function(L, "start", &startEvent);
    tolua_endmodule(L);
    tolua_beginmodule(L, "QXStoryNode");
    tolua_variable(L, "story", &get_QXStoryNode_story, &set_QXStoryNode_story);
    tolua_variable(L, "role", &get_QXStoryNode_role, &set_QXStoryNode_role);
    tolua_variable(L, "effect", &get_QXStoryNode_effect, &set_QXStoryNode_effect);
    tolua_variable(L, "ui", &get_QXStoryNode_ui, &set_QXStoryNode_ui);
    tolua_function(L, "addEvent", &addEvent);
    tolua_function(L, "start", &startNode);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
