// The class tables of the renderer's classes: textures, bitmaps, camera,
// frustum and plane, the render settings and the shadow and reflection maps.
// Their constants are the engine's own.
#include "bindings/render/RenderClassTables.h"

#include "render/QXPlane.h"
#include "render/QXRenderContext.h"

namespace {

const ScriptConstant kQXPlaneConstants[] = {
    {"NONE_SIDE", QXPlane::NONE_SIDE},
    {"NEGATIVE_SIDE", QXPlane::NEGATIVE_SIDE},
    {"POSITIVE_SIDE", QXPlane::POSITIVE_SIDE},
};
const ScriptConstant kQXRenderContextConstants[] = {
    {"BLEND_NORMAL", QXRenderContext::BLEND_NORMAL},
    {"BLEND_ADD", QXRenderContext::BLEND_ADD},
    {"BLEND_MUL", QXRenderContext::BLEND_MUL},
    {"BLEND_REPLACE", QXRenderContext::BLEND_REPLACE},
};

// In the class order (bindings/ScriptClassOrder.cpp).
const ScriptClass kClasses[] = {
    {"QXTexture", "QXTexture", "QXObject", "", ScriptCollector::None, {}},
    {"QXFrustum", "QXFrustum", "", "", ScriptCollector::Plain, {}},
    {"QXPlane", "QXPlane", "", "", ScriptCollector::Plain, kQXPlaneConstants},
    {"QXReflectionMap", "QXReflectionMap", "", "", ScriptCollector::None, {}},
    {"QXRenderContext", "QXRenderContext", "", "", ScriptCollector::None, kQXRenderContextConstants},
    {"QXRenderer", "QXRenderer", "", "", ScriptCollector::None, {}},
    {"QXShadowMap", "QXShadowMap", "", "", ScriptCollector::None, {}},
    {"QXBitmapData", "QXBitmapData", "", "", ScriptCollector::None, {}},
    {"QXCamera", "QXCamera", "", "", ScriptCollector::Plain, {}},
};

}  // namespace

ScriptClassGroup renderClassTables()
{
    return ScriptClassGroup(kClasses);
}

int tolua_render_class_tables_open(lua_State* L)
{
    enterScriptClasses(L, renderClassTables());
    return 1;
}
