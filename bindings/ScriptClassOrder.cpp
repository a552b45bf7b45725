/*
 * Holds the fixed list that decides when each script class table is made. enterScriptClasses walks
 * this list instead of the group it is given, so a class's index here is its position: QXObject is
 * 0, QXObject::Type is 1, QXAnimatable is 2. The position of the last class entered is kept in the
 * Lua state and compared on later calls, so the list orders classes across groups as well as
 * inside one.
 */
#include "bindings/ScriptClassOrder.h"

// Names are matched by their text against ScriptClass::typeName, so the spelling must agree
// exactly, including the "::" of nested records. Such a record stands after its outer class, as
// QXTweenProp::Prop does after QXTweenProp. List a name once only: a second entry would make the
// walk enter the same class again at that position.
const std::vector<const char*>& scriptClassOrder()
{
    // By area, in the order of their layers; inside an area, the order in
    // which the API has always entered them.
    static const std::vector<const char*> order = {
        // core
        "QXObject", "QXObject::Type", "QXAnimatable", "QXEventDispatcher", "QXEvent", "QXMouseEvent", "QXTween",
        "QXTouchEvent", "QXUIEvent", "QXKeyboardEvent", "QXData", "QXObjEvent", "QXObjectVector", "QXFunction",
        "QXScheduler", "QXTypeVector", "QXAxisBox", "QXBoundBox", "QXLine", "QXMath", "QXMatrix2D", "QXMatrix3D",
        "QXPoint", "QXRay", "QXRectangle", "QXVector2", "QXVector3", "QXVector4", "QXByteArray", "QXColor",
        "QXConfigFile", "QXPointVector", "QXStringVector", "QXTweenProp", "QXTweenProp::Prop", "QXUtils", "QXXML",
        // render
        "QXTexture", "QXFrustum", "QXPlane", "QXReflectionMap", "QXRenderContext", "QXRenderer", "QXShadowMap",
        "QXBitmapData", "QXCamera",
        // display
        "QXDisplayObject", "QXDisplayContainer", "QXSprite", "QXImage", "QXGrabImage", "QXImage3D", "QXSubTexture",
        "QXRenderTexture", "QXStage", "QXImageAnim", "QXLayer",
        // platform: input, sound, socket, assets
        "QXTouchProcessor", "QXSoundManager", "QXSocket", "QXSound", "QXAssets", "QXKeyboardCode",
        "QXKeyboardCodeMac", "QXPlatform",
        // model
        "QXSprite3D", "QXObj3D", "QXMovable", "QXEntity", "QXAvatar", "QXAvatarSet", "QXRole", "QXMainRole",
        "QXDefaultEntity", "QXAnimation", "QXAnimationBind", "QXAnimationSet",
        // particles
        "QXParticleAffector", "QXDragForceAffector", "QXParticleEmitter", "QXRingEmitter", "QXVortexAffector",
        "QXFrameAnimAffector", "QXDeflectorPlaneAffector", "QXParticleSystem", "QXParticleSystemEntity",
        "QXController", "QXColour", "QXParticleSystemRender", "QXColourAffector", "QXLinearForceAffector",
        "QXLinearForce", "QXEllipsoidEmitter", "QXUVAnimAffector", "QXRotator", "QXCamberEmitter", "QXBoxEmitter",
        "QXVortex", "QXScalerAffector", "QXFrameAnim", "QXColourFaderAffector", "QXSuctionForce", "QXEffectSystem",
        "QXScaler", "QXRotatorAffector", "QXHollowEllipsoidEmitter", "QXCylinderEmitter", "QXUVAnim",
        "QXColourFader", "QXTransformAffector", "QXTransform", "QXPointEmitter", "QXDragForce", "QXDeflectorPlane",
        "QXSuctionForceAffector", "QXScalerFaderAffector", "QXRotatorFaderAffector", "QXParticleGroup",
        // world
        "QXMap", "QXStoryManager", "QXShape", "QXShape3D", "QXShapeImage", "QXCameraShake", "QXScene", "QXStory",
        "QXShapeFixed3D", "QXShapeFixed", "QXTerrain", "QXSceneObj", "QXOctree", "QXLamp", "QXMapUnit",
        "QXTerrainChunk", "QXAStar", "QXSceneTree", "QXSceneWeather", "QXTerrainEditor", "QXStoryCamera",
        "QXStoryEvent", "QXStoryNode",
        // ui
        "QXComponent", "QXLayout", "QXTextInput", "QXTextArea", "QXCheckBox", "QXListItem", "QXProgress", "QXView",
        "QXTab", "QXRichTextField", "QXTextField", "QXScroll", "QXCombo", "QXList", "QXAlignType", "QXTextFormat",
        "QXUIManager",
    };
    // The vector is built on the first call and shared by all later ones, so the reference stays
    // good until static objects are destroyed at exit.
    return order;
}
