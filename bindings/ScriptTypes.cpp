/*
 * Keeps one fixed list of type names and registers each with the tolua++ runtime of a given Lua
 * state. registerScriptTypes walks the list directly, and scriptTypeNames hands out the same list,
 * so both work from the same names. The list is constant and shared by the whole process, while
 * the metatables belong to the state passed in, so each state needs its own registration call.
 */
#include "bindings/ScriptTypes.h"

#include <cstring>

#include "tolua++.h"

namespace {

// Each string is the exact key under which the runtime files a metatable, so spelling matters:
// "QXColor" and "QXColour" are two separate types, and "QXObject::Type" is one flat name. The
// order carries no meaning for registration, as no base classes are given here.
const char* const kTypeNames[] = {
    "LUA_FUNCTION", "QXAStar", "QXAlignType", "QXAnimatable", "QXAnimation", "QXAnimationBind",
    "QXAnimationSet", "QXAssets", "QXAvatar", "QXAvatarSet", "QXAxisBox", "QXBitmapData",
    "QXBoundBox", "QXBoxEmitter", "QXByteArray", "QXCamberEmitter", "QXCamera", "QXCameraShake",
    "QXCheckBox", "QXColor", "QXColour", "QXColourAffector", "QXColourFader",
    "QXColourFaderAffector", "QXCombo", "QXComponent", "QXConfigFile", "QXController",
    "QXCylinderEmitter", "QXData", "QXDefaultEntity", "QXDeflectorPlane",
    "QXDeflectorPlaneAffector", "QXDisplayContainer", "QXDisplayObject", "QXDragForce",
    "QXDragForceAffector", "QXEffectSystem", "QXEllipsoidEmitter", "QXEntity", "QXEvent",
    "QXEventDispatcher", "QXFrameAnim", "QXFrameAnimAffector", "QXFrustum", "QXFunction",
    "QXGrabImage", "QXHollowEllipsoidEmitter", "QXImage", "QXImage3D", "QXImageAnim",
    "QXKeyboardCode", "QXKeyboardCodeMac", "QXKeyboardEvent", "QXLamp", "QXLayer", "QXLayout",
    "QXLine", "QXLinearForce", "QXLinearForceAffector", "QXList", "QXListItem", "QXMainRole",
    "QXMap", "QXMapUnit", "QXMath", "QXMatrix2D", "QXMatrix3D", "QXMesh", "QXMouseEvent",
    "QXMovable", "QXObj3D", "QXObjEvent", "QXObject", "QXObject::Type", "QXObjectVector",
    "QXOctree", "QXPackFile", "QXParticleAffector", "QXParticleEmitter", "QXParticleGroup",
    "QXParticleSystem", "QXParticleSystemEntity", "QXParticleSystemRender", "QXPlane",
    "QXPlatform", "QXPoint", "QXPointEmitter", "QXPointVector", "QXProgress", "QXRay",
    "QXRectangle", "QXReflectionMap", "QXRenderContext", "QXRenderTexture", "QXRenderer",
    "QXRichTextField", "QXRingEmitter", "QXRole", "QXRotator", "QXRotatorAffector",
    "QXRotatorFaderAffector", "QXScaler", "QXScalerAffector", "QXScalerFaderAffector", "QXScene",
    "QXSceneObj", "QXSceneTree", "QXSceneWeather", "QXScheduler", "QXScroll", "QXShadowMap",
    "QXShape", "QXShape3D", "QXShapeFixed", "QXShapeFixed3D", "QXShapeImage", "QXSkeleton",
    "QXSocket", "QXSound", "QXSoundManager", "QXSprite", "QXSprite3D", "QXStage", "QXStory",
    "QXStoryCamera", "QXStoryEvent", "QXStoryManager", "QXStoryNode", "QXStringVector",
    "QXSubTexture", "QXSuctionForce", "QXSuctionForceAffector", "QXTab", "QXTerrain",
    "QXTerrainChunk", "QXTerrainEditor", "QXTerrainObj", "QXTextArea", "QXTextField",
    "QXTextFormat", "QXTextInput", "QXTexture", "QXTouchEvent", "QXTouchProcessor", "QXTransform",
    "QXTransformAffector", "QXTween", "QXTweenProp", "QXTweenProp::Prop", "QXTypeVector",
    "QXUIEvent", "QXUIManager", "QXUVAnim", "QXUVAnimAffector", "QXUtils", "QXVector2",
    "QXVector3", "QXVector4", "QXView", "QXVortex", "QXVortexAffector", "QXXML",
    "vector<String>",
};

// Taken from the array itself, so an added name is counted without another edit.
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

}  // namespace

// Returns the static array itself, which has no null entry at its end, so a caller that walks it
// needs the count. Passing null for count just skips that output.
const char* const* scriptTypeNames(int* count)
{
    if (count)
        *count = kTypeCount;
    return kTypeNames;
}

// For example, "QXMap" yields two metatables, "QXMap" and "const QXMap".
void registerScriptTypes(lua_State* L)
{
    // tolua_usertype builds the "const " name in the same bounded way; doing
    // it through the runtime keeps the super map in the runtime's own shape.
    for (const char* name : kTypeNames)
        tolua_usertype(L, name);
}
