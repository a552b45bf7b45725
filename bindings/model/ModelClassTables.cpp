// The class tables of the models and characters: 3D sprites and objects,
// movables, entities, avatars, roles and animation sets.
#include "bindings/model/ModelClassTables.h"

#include "character/QXAvatar.h"
#include "character/QXEntity.h"

namespace {

// The string is what scripts write, the value comes from the engine's enumerator: renumbering the
// enumerator needs no edit here, but changing the string breaks scripts that use it.
const ScriptConstant kQXEntityConstants[] = {
    {"SHOW_PATCH_NONE", QXEntity::SHOW_PATCH_NONE},
    {"SHOW_PATCH_IN", QXEntity::SHOW_PATCH_IN},
    {"SHOW_PATCH_OUT", QXEntity::SHOW_PATCH_OUT},
};
// Only the QXAvatar row lists these. QXAvatarSet, QXRole and QXMainRole have empty lists, and
// their bases lead back to QXAvatar.
const ScriptConstant kQXAvatarConstants[] = {
    {"PART_BODY", QXAvatar::PART_BODY},
    {"PART_HAIR", QXAvatar::PART_HAIR},
    {"PART_FACE", QXAvatar::PART_FACE},
    {"PART_WEAPON", QXAvatar::PART_WEAPON},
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

// A base from this table stands above the rows derived from it, as QXEntity does for QXAvatar;
// keep that order when adding a class.
ScriptClassGroup modelClassTables()
{
    return ScriptClassGroup(kClasses);
}

int tolua_model_class_tables_open(lua_State* L)
{
    // Later areas build on these rows: the particle tables name QXObj3D as a base.
    enterScriptClasses(L, modelClassTables());
    return 1;
}
