// The class tables of the display list: display objects, containers,
// sprites, images, layers, render textures and the stage. Their constants are
// the engine's own.
#include "bindings/display/DisplayClassTables.h"

#include "display/QXImage.h"

namespace {

// Holds the display classes as constant rows and hands them over as one group, which the package
// opener enters into the Lua state. A base listed here stands above the classes built on it;
// QXEventDispatcher and QXTexture have no row and must come from other areas. The collector is
// chosen row by row, not taken from the base: QXGrabImage has None under QXImage's Object, and
// QXRenderTexture has Object under QXSubTexture's None.
const ScriptConstant kQXImageConstants[] = {
    {"SHADER_NULL", QXImage::SHADER_NULL}, {"SHADER_GRAY", QXImage::SHADER_GRAY},
    {"SHADER_BLUR", QXImage::SHADER_BLUR}, {"SHADER_MOTIONBLUR", QXImage::SHADER_MOTIONBLUR},
    {"SHADER_WARP", QXImage::SHADER_WARP}, {"SHADER_WARPALL", QXImage::SHADER_WARPALL},
};

// In the class order (bindings/ScriptClassOrder.cpp).
const ScriptClass kClasses[] = {
    {"QXDisplayObject", "QXDisplayObject", "QXEventDispatcher", "", ScriptCollector::Object, {}},
    {"QXDisplayContainer", "QXDisplayContainer", "QXDisplayObject", "", ScriptCollector::Object, {}},
    {"QXSprite", "QXSprite", "QXDisplayContainer", "", ScriptCollector::Object, {}},
    {"QXImage", "QXImage", "QXDisplayContainer", "", ScriptCollector::Object, kQXImageConstants},
    {"QXGrabImage", "QXGrabImage", "QXImage", "", ScriptCollector::None, {}},
    {"QXImage3D", "QXImage3D", "QXImage", "", ScriptCollector::Object, {}},
    {"QXSubTexture", "QXSubTexture", "QXTexture", "", ScriptCollector::None, {}},
    {"QXRenderTexture", "QXRenderTexture", "QXSubTexture", "", ScriptCollector::Object, {}},
    {"QXStage", "QXStage", "QXDisplayContainer", "", ScriptCollector::None, {}},
    {"QXImageAnim", "QXImageAnim", "QXImage", "", ScriptCollector::Object, {}},
    {"QXLayer", "QXLayer", "QXDisplayContainer", "", ScriptCollector::None, {}},
};

}  // namespace

// Built from the static rows at each call, so it needs no Lua state.
ScriptClassGroup displayClassTables()
{
    return ScriptClassGroup(kClasses);
}

// Must run before packages that add members to these classes.
int tolua_display_class_tables_open(lua_State* L)
{
    enterScriptClasses(L, displayClassTables());
    return 1;
}
