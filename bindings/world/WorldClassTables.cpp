// The class tables of the world: shapes, terrain, scenes and scene objects,
// lamps, octree, maps and path finding, and cut-scenes.
#include "bindings/world/WorldClassTables.h"

#include "world/QXSceneObj.h"
#include "world/QXTerrain.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryNode.h"

namespace {

// Taken up by the QXTerrain row of kClasses. The value comes from the class itself, so a script
// and the engine cannot disagree about it.
const ScriptConstant kQXTerrainConstants[] = {
    {"MAX_TEXTURE_CNT", QXTerrain::MAX_TEXTURE_CNT},
};
// Each script name repeats the enumerator beside it. The text is what scripts look up, so renaming
// the enumerator alone leaves them working, while changing the text breaks them.
const ScriptConstant kQXSceneObjConstants[] = {
    {"OBJ_NORMAL", QXSceneObj::OBJ_NORMAL},
    {"OBJ_TRANSPARENT", QXSceneObj::OBJ_TRANSPARENT},
    {"OBJ_WALL", QXSceneObj::OBJ_WALL},
    {"OBJ_SELFGLOW", QXSceneObj::OBJ_SELFGLOW},
};
// Belongs to the QXStoryEvent row, one of the rows with constants. A new event kind stays unknown
// to scripts by name until it is added here.
const ScriptConstant kQXStoryEventConstants[] = {
    {"EVENT_APPEAR", QXStoryEvent::EVENT_APPEAR},     {"EVENT_MOVE", QXStoryEvent::EVENT_MOVE},
    {"EVENT_DISPLACE", QXStoryEvent::EVENT_DISPLACE}, {"EVENT_DISAPPEAR", QXStoryEvent::EVENT_DISAPPEAR},
    {"EVENT_SPEAK", QXStoryEvent::EVENT_SPEAK},
};
// Belongs to the QXStoryNode row, in the same form as the event kinds.
const ScriptConstant kQXStoryNodeConstants[] = {
    {"NODE_ROLE", QXStoryNode::NODE_ROLE},
    {"NODE_EFFECT", QXStoryNode::NODE_EFFECT},
    {"NODE_UI", QXStoryNode::NODE_UI},
};

// In the class order (bindings/ScriptClassOrder.cpp).
const ScriptClass kClasses[] = {
    {"QXMap", "QXMap", "QXDisplayContainer", "", ScriptCollector::Object, {}},
    {"QXStoryManager", "QXStoryManager", "QXObject", "", ScriptCollector::None, {}},
    {"QXShape", "QXShape", "QXObj3D", "", ScriptCollector::Object, {}},
    {"QXShape3D", "QXShape3D", "QXShape", "", ScriptCollector::Object, {}},
    {"QXShapeImage", "QXShapeImage", "QXShape3D", "", ScriptCollector::Object, {}},
    {"QXCameraShake", "QXCameraShake", "QXAnimatable", "", ScriptCollector::None, {}},
    {"QXScene", "QXScene", "QXObj3D", "", ScriptCollector::Object, {}},
    {"QXStory", "QXStory", "QXObj3D", "", ScriptCollector::Object, {}},
    {"QXShapeFixed3D", "QXShapeFixed3D", "QXShape3D", "", ScriptCollector::Object, {}},
    {"QXShapeFixed", "QXShapeFixed", "QXShape", "", ScriptCollector::Object, {}},
    {"QXTerrain", "QXTerrain", "QXObject", "", ScriptCollector::None, kQXTerrainConstants},
    {"QXSceneObj", "QXSceneObj", "QXObject", "", ScriptCollector::None, kQXSceneObjConstants},
    {"QXOctree", "QXOctree", "QXDisplayContainer", "", ScriptCollector::None, {}},
    {"QXLamp", "QXLamp", "QXObject", "", ScriptCollector::None, {}},
    {"QXMapUnit", "QXMapUnit", "QXImageAnim", "", ScriptCollector::Object, {}},
    {"QXTerrainChunk", "QXTerrainChunk", "QXShape3D", "", ScriptCollector::None, {}},
    {"QXAStar", "QXAStar", "", "", ScriptCollector::None, {}},
    {"QXSceneTree", "QXSceneTree", "", "", ScriptCollector::None, {}},
    {"QXSceneWeather", "QXSceneWeather", "", "", ScriptCollector::None, {}},
    {"QXTerrainEditor", "QXTerrainEditor", "", "", ScriptCollector::None, {}},
    {"QXStoryCamera", "QXStoryCamera", "", "", ScriptCollector::Plain, {}},
    {"QXStoryEvent", "QXStoryEvent", "", "", ScriptCollector::StoryEvent, kQXStoryEventConstants},
    {"QXStoryNode", "QXStoryNode", "", "", ScriptCollector::Virtual, kQXStoryNodeConstants},
};

}  // namespace

// Wraps the static rows of kClasses, which last as long as the program. Where a row's base is
// itself in this table, the base stands earlier: QXShape, then QXShape3D, then QXShapeImage. A new
// row should keep to that. An empty base name, as for QXAStar, means the class has none.
ScriptClassGroup worldClassTables()
{
    return ScriptClassGroup(kClasses);
}

int tolua_world_class_tables_open(lua_State* L)
{
    // Builds the group afresh from the same rows, so entering the classes into a second Lua state
    // gives it the same tables.
    enterScriptClasses(L, worldClassTables());
    return 1;
}
