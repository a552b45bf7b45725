// The class tables of the models and characters: 3D sprites and objects,
// movables, entities, avatars, roles and animation sets.
#include "bindings/model/ModelClassTables.h"

namespace {

// Values of the model classes, which do not exist yet. The model library
// that brings QXEntity and QXAvatar replaces them with the classes' own
// constants.
namespace pending {

struct QXEntity {
    static constexpr int SHOW_PATCH_NONE = 0;
    static constexpr int SHOW_PATCH_IN = 1;
    static constexpr int SHOW_PATCH_OUT = 2;
};

struct QXAvatar {
    static constexpr int PART_BODY = 4;
    static constexpr int PART_HAIR = 1;
    static constexpr int PART_FACE = 2;
    static constexpr int PART_WEAPON = 3;
};

}  // namespace pending

const ScriptConstant kQXEntityConstants[] = {
    {"SHOW_PATCH_NONE", pending::QXEntity::SHOW_PATCH_NONE},
    {"SHOW_PATCH_IN", pending::QXEntity::SHOW_PATCH_IN},
    {"SHOW_PATCH_OUT", pending::QXEntity::SHOW_PATCH_OUT},
};
const ScriptConstant kQXAvatarConstants[] = {
    {"PART_BODY", pending::QXAvatar::PART_BODY},
    {"PART_HAIR", pending::QXAvatar::PART_HAIR},
    {"PART_FACE", pending::QXAvatar::PART_FACE},
    {"PART_WEAPON", pending::QXAvatar::PART_WEAPON},
};

// In the class order (bindings/ScriptClassOrder.cpp).
const ScriptClass kClasses[] = {
    {"QXSprite3D", "QXSprite3D", "QXDisplayContainer", "", ScriptCollector::Object, {}},
    {"QXObj3D", "QXObj3D", "QXSprite3D", "", ScriptCollector::Object, {}},
    {"QXMovable", "QXMovable", "QXObj3D", "", ScriptCollector::None, {}},
    {"QXEntity", "QXEntity", "QXMovable", "", ScriptCollector::Object, kQXEntityConstants},
    {"QXAvatar", "QXAvatar", "QXEntity", "", ScriptCollector::Object, kQXAvatarConstants},
    {"QXAvatarSet", "QXAvatarSet", "QXAvatar", "", ScriptCollector::Object, {}},
    {"QXRole", "QXRole", "QXAvatarSet", "", ScriptCollector::Object, {}},
    {"QXMainRole", "QXMainRole", "QXRole", "", ScriptCollector::Object, {}},
    {"QXDefaultEntity", "QXDefaultEntity", "QXEntity", "", ScriptCollector::None, {}},
    {"QXAnimation", "QXAnimation", "", "", ScriptCollector::None, {}},
    {"QXAnimationBind", "QXAnimationBind", "", "", ScriptCollector::None, {}},
    {"QXAnimationSet", "QXAnimationSet", "", "", ScriptCollector::None, {}},
};

}  // namespace

ScriptClassGroup modelClassTables()
{
    return ScriptClassGroup(kClasses);
}

int tolua_model_class_tables_open(lua_State* L)
{
    enterScriptClasses(L, modelClassTables());
    return 1;
}
