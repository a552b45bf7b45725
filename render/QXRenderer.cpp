/*
 * Gives the renderer's shared switches and pass flags their start values and the one definition
 * that each static member needs for the program to link.
 */
#include "render/QXRenderer.h"

bool QXRenderer::sShowRibbon = true;
bool QXRenderer::sShowBounds = false;
bool QXRenderer::sShowTerrain = true;
bool QXRenderer::sSimpleGlow = true;
bool QXRenderer::sSimpleShadow = true;
bool QXRenderer::sSimpleAvatar = true;
bool QXRenderer::sSimpleEdge = false;
bool QXRenderer::sOpenFogLamp = false;
bool QXRenderer::sOpenNormalSpecular = true;
bool QXRenderer::sDrawingMask = false;
bool QXRenderer::sTexturePoint = false;
bool QXRenderer::sFeedbackNewWind = false;
bool QXRenderer::sOpenFeedback = true;
bool QXRenderer::sOpenWarpEffect = true;
float QXRenderer::sDepthDistance1 = 1000.0f;
float QXRenderer::sDepthDistance2 = 5000.0f;
bool QXRenderer::sOpenShadowMap = false;
bool QXRenderer::sUpdateShadowMap = false;
bool QXRenderer::sOpenReflectionMap = false;
float QXRenderer::sReflectionHeight = 0.0f;

// Every pass starts lowered, so a draw made before the first pass counts as the normal one and
// skipsFlatDraws() answers false.
bool QXRenderer::sShadowMapPass = false;
bool QXRenderer::sReflectionPass = false;
bool QXRenderer::sDepthPass = false;
bool QXRenderer::sGlowPass = false;
bool QXRenderer::sWarpRequest = false;
bool QXRenderer::sReflectionRequest = false;
