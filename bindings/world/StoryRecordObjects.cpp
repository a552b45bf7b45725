// The members of the cut-scene classes the generated wrappers cannot
// express: fields held weakly (an event's node, a node's story and
// objects), which read nil once the object is gone; the list
// additions, after which the owner alone deletes the value, so a script's
// collector never frees it a second time; and the two start operations,
// which refuse a missing node or story with the usual argument error rather
// than run on nothing. Values of records the engine deletes are cleared.
#include <tolua++.h>

#include "bindings/GuardedRegistration.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ToluaFix.h"
#include "bindings/WrapperChecks.h"
#include "character/QXRole.h"
#include "core/ScriptNumber.h"
#include "ui/QXLayout.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryCamera.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryNode.h"
#include "world/story/QXStoryRecords.h"

namespace {

using namespace wrapperchecks;

template <class T>
int pushOrNil(lua_State* L, T* value, const char* type)
{
    if (value)
        tolua_pushusertype(L, value, type);
    else
        lua_pushnil(L);
    return 1;
}

// --- weak fields ---

#define QX_WEAK_FIELD(Record, field, Type)               \
    int get_##Record##_##field(lua_State* L)             \
    {                                                    \
        auto* record = variableSelf<Record>(L, #field);  \
        return pushOrNil(L, record->field.get(), #Type); \
    }                                                    \
    int set_##Record##_##field(lua_State* L)             \
    {                                                    \
        auto* record = variableSelf<Record>(L, #field);  \
        record->field = assignedObject<Type>(L, #Type);  \
        return 0;                                        \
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
    check(L, "addCamera", {self("QXStory"), object("QXStoryCamera"), number(true)});
    auto* camera = static_cast<QXStoryCamera*>(tolua_tousertype(L, 2, nullptr));
    const int index = ScriptNumber::to<int>(tolua_tonumber(L, 3, -1));
    QXStory* story = selfOf<QXStory>(L, "addCamera");
    const int before = story->getCameraCount();
    story->addCamera(camera, index);
    if (story->getCameraCount() != before)
        ScriptObjectTracker::adoptValue(L, camera, "QXStoryCamera");
    return 0;
}

int addNode(lua_State* L)
{
    check(L, "addNode", {self("QXStory"), object("QXStoryNode"), number(true)});
    auto* node = static_cast<QXStoryNode*>(tolua_tousertype(L, 2, nullptr));
    const int index = ScriptNumber::to<int>(tolua_tonumber(L, 3, -1));
    QXStory* story = selfOf<QXStory>(L, "addNode");
    const int before = story->getNodeCount();
    story->addNode(node, index);
    if (story->getNodeCount() != before)
        ScriptObjectTracker::adoptValue(L, node, "QXStoryNode");
    return 0;
}

int addEvent(lua_State* L)
{
    check(L, "addEvent", {self("QXStoryNode"), object("QXStoryEvent"), number(true)});
    auto* event = static_cast<QXStoryEvent*>(tolua_tousertype(L, 2, nullptr));
    const int index = ScriptNumber::to<int>(tolua_tonumber(L, 3, -1));
    QXStoryNode* node = selfOf<QXStoryNode>(L, "addEvent");
    const int before = node->getEventCount();
    node->addEvent(event, index);
    if (node->getEventCount() != before)
        ScriptObjectTracker::adoptValue(L, event, "QXStoryEvent");
    return 0;
}

// --- start ---

// A missing story argument is refused with the argument error a nil for it
// would give if nil were not accepted: the engine runs an event only within
// a story.
int startEvent(lua_State* L)
{
    check(L, "start", {self("QXStoryEvent"), object("QXStory")});
    auto* story = static_cast<QXStory*>(tolua_tousertype(L, 2, nullptr));
    QXStoryEvent* event = selfOf<QXStoryEvent>(L, "start");
    if (!story)
        return luaL_error(L, "error in function 'start'.\n     argument #2 is 'nil'; 'QXStory' expected.\n");
    if (!event->node.get())
        return luaL_error(L, "error in function 'start'.\n     the event's 'node' is nil; 'QXStoryNode' expected.");
    event->start(story);
    return 0;
}

int startNode(lua_State* L)
{
    check(L, "start", {self("QXStoryNode")});
    QXStoryNode* node = selfOf<QXStoryNode>(L, "start");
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
    guardedregistration::function<&addCamera>(L, "addCamera");
    guardedregistration::function<&addNode>(L, "addNode");
    tolua_endmodule(L);
    tolua_beginmodule(L, "QXStoryEvent");
    guardedregistration::variable<&get_QXStoryEvent_node, &set_QXStoryEvent_node>(L, "node");
    guardedregistration::function<&startEvent>(L, "start");
    tolua_endmodule(L);
    tolua_beginmodule(L, "QXStoryNode");
    guardedregistration::variable<&get_QXStoryNode_story, &set_QXStoryNode_story>(L, "story");
    guardedregistration::variable<&get_QXStoryNode_role, &set_QXStoryNode_role>(L, "role");
    guardedregistration::variable<&get_QXStoryNode_effect, &set_QXStoryNode_effect>(L, "effect");
    guardedregistration::variable<&get_QXStoryNode_ui, &set_QXStoryNode_ui>(L, "ui");
    guardedregistration::function<&addEvent>(L, "addEvent");
    guardedregistration::function<&startNode>(L, "start");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
