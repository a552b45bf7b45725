// The class tables of the world: shapes, terrain, scenes and scene objects,
// lamps, octree, maps and path finding, and cut-scenes.
#include "bindings/world/WorldClassTables.h"

#include "world/QXSceneObj.h"
#include "world/QXTerrain.h"

namespace {

// Values of the world classes, which do not exist yet. The world library
// that brings QXStoryEvent and QXStoryNode replaces
// them with the classes' own constants.
namespace pending {

struct QXStoryEvent {
    static constexpr int EVENT_APPEAR = 1;
    static constexpr int EVENT_MOVE = 2;
    static constexpr int EVENT_DISPLACE = 3;
    static constexpr int EVENT_DISAPPEAR = 4;
    static constexpr int EVENT_SPEAK = 5;
};

struct QXStoryNode {
    static constexpr int NODE_ROLE = 1;
    static constexpr int NODE_EFFECT = 2;
    static constexpr int NODE_UI = 3;
};

}  // namespace pending

const ScriptConstant kQXTerrainConstants[] = {
    {"MAX_TEXTURE_CNT", QXTerrain::MAX_TEXTURE_CNT},
};
const ScriptConstant kQXSceneObjConstants[] = {
    {"OBJ_NORMAL", QXSceneObj::OBJ_NORMAL},
    {"OBJ_TRANSPARENT", QXSceneObj::OBJ_TRANSPARENT},
    {"OBJ_WALL", QXSceneObj::OBJ_WALL},
    {"OBJ_SELFGLOW", QXSceneObj::OBJ_SELFGLOW},
};
const ScriptConstant kQXStoryEventConstants[] = {
    {"EVENT_APPEAR", pending::QXStoryEvent::EVENT_APPEAR},
    {"EVENT_MOVE", pending::QXStoryEvent::EVENT_MOVE},
    {"EVENT_DISPLACE", pending::QXStoryEvent::EVENT_DISPLACE},
    {"EVENT_DISAPPEAR", pending::QXStoryEvent::EVENT_DISAPPEAR},
    {"EVENT_SPEAK", pending::QXStoryEvent::EVENT_SPEAK},
};
const ScriptConstant kQXStoryNodeConstants[] = {
    {"NODE_ROLE", pending::QXStoryNode::NODE_ROLE},
    {"NODE_EFFECT", pending::QXStoryNode::NODE_EFFECT},
    {"NODE_UI", pending::QXStoryNode::NODE_UI},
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

ScriptClassGroup worldClassTables()
{
    return ScriptClassGroup(kClasses);
}

int tolua_world_class_tables_open(lua_State* L)
{
    enterScriptClasses(L, worldClassTables());
    return 1;
}
