#pragma once

// The renderer's switches, read by the draws and written by scripts and the
// scene's weather, plus the pass flags that tell every draw which image is
// being made. A pass raises its flag around its own drawing and lowers it
// before it returns; with none raised a draw is the normal pass. The UI pass
// flag lives with the cameras (QXCamera::setUIPass), which it selects.
class QXRenderer {
public:
    static bool sShowRibbon;
    static bool sShowBounds;
    static bool sShowTerrain;
    static bool sSimpleGlow;
    static bool sSimpleShadow;
    static bool sSimpleAvatar;
    static bool sSimpleEdge;
    static bool sOpenFogLamp;
    static bool sOpenNormalSpecular;
    static bool sDrawingMask;
    static bool sTexturePoint;
    static bool sFeedbackNewWind;
    static bool sOpenFeedback;
    static bool sOpenWarpEffect;
    static float sDepthDistance1;
    static float sDepthDistance2;
    static bool sOpenShadowMap;
    static bool sUpdateShadowMap;
    static bool sOpenReflectionMap;
    static float sReflectionHeight;

    // Pass flags.
    static bool sShadowMapPass;
    static bool sReflectionPass;
    static bool sDepthPass;
    static bool sGlowPass;
    // Raised during a frame by draws that want the screen warped; consumed by
    // the grab image.
    static bool sWarpRequest;
    // Raised by the water draw, cleared by the reflection pass.
    static bool sReflectionRequest;

    // The passes in which 2D images and shapes draw nothing.
    static bool skipsFlatDraws() { return sShadowMapPass || sDepthPass || sGlowPass; }
};
