/*
 * Packs light, fog, camera and effect settings into four-float vectors and sends them as pixel
 * constants to the current program. A setter either fills a small static array or copies a global
 * vector of QXRenderContext, and both ways end in sendPixel, which hands the vector to the
 * context. The arrays are shared between calls, so the setters must not run on two threads at
 * once. A constant holds the setting as it was at the call; after a setting changes, its setter
 * has to run again.
 */
#include "render/QXShaderConstants.h"

#include "core/QXColor.h"
#include "core/QXScheduler.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXRenderContext.h"

namespace {

// The order must match ShaderConstantId entry by entry: "grayParams" stands at index 40 because
// CONST_GRAY_PARAMS is 40. A surplus name fails to compile, but a forgotten one shifts those after
// it and leaves a null at the end.
const char* const kNames[SHADER_CONSTANT_COUNT] = {
    "mvpMatrix",        "boneMatrices",   "acolor",         "addcolor",        "uvanim",       "lightDir",
    "lightAmbient",     "lightDiffuse",   "screenScale",    "worldViewMatrix", "projMatrix",   "particleDirMatrix",
    "particleScale",    "warpParams",     "colortest",      "sizeGrid",        "worldMatrix",  "specularDir",
    "specularColor",    "cameraPos",      "lampPos",        "lampColor",       "fogColor",     "fogParams",
    "vfogColor",        "vfogParams",     "timeParams",     "feedbacks",       "glowDir",      "glowColor",
    "grayColor",        "patchParams",    "patchColor",     "flowTime",        "flowColor",    "declPos",
    "ribbonPos",        "ribbonColor",    "viewProjMatrix", "edgeSize",        "grayParams",   "blurOffset",
    "motionblurOffset", "gaussianOffset", "gaussianParams", "bloomColor",      "bloomParams",  "depthOffset",
    "depthParams",      "shadowMaps",     "shadowParams",   "shadowColor",     "shadowMatrix",
};

// Shared by the setters: each writes only the components it names; the rest
// keep what an earlier setter left, which no program reads.
float sWork[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// Separate from sWork so that the fourth component stays 0; nothing here writes it. The same holds
// for sCameraPos.
float sNegatedSpecularDir[4] = {0.0f, 0.0f, 0.0f, 0.0f};
float sCameraPos[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Without a context the values are dropped, not queued.
void sendPixel(int id, const float* values)
{
    if (QXContext::instance)
        QXContext::instance->setProgramVectors(1, id, values, 1);
}

void sendVector(int id, const QXVector4& value)
{
    const float values[4] = {value.x, value.y, value.z, value.w};
    sendPixel(id, values);
}

// Adds without clamping: ambient 0.25 and colour 0.5 at scale 0.5 send 0.5. The ambient's own w is
// not copied.
void sendAmbientPlus(int id, const QXColor& color, float scale)
{
    const QXVector4& ambient = QXRenderContext::sLightAmbient;
    sWork[0] = ambient.x + color.r * scale;
    sWork[1] = ambient.y + color.g * scale;
    sWork[2] = ambient.z + color.b * scale;
    sendPixel(id, sWork);
}

}  // namespace

// The three weights add up to 1, so a dot product with them keeps white and greys at their level;
// the 0 keeps alpha out.
const float sGrayWeights[4] = {0.299f, 0.587f, 0.114f, 0.0f};

const char* shaderConstantName(int id)
{
    return kNames[id];
}

void setGrayParamsConstant()
{
    sendPixel(CONST_GRAY_PARAMS, sGrayWeights);
}

void setPatchParamsConstant(float threshold, float tiling, float rampWidth)
{
    sWork[0] = threshold;
    // The vector's order differs from the parameters': rampWidth goes second and tiling third.
    sWork[1] = rampWidth;
    sWork[2] = tiling;
    sendPixel(CONST_PATCH_PARAMS, sWork);
}

void setPatchColorConstant(float red, float green, float blue)
{
    sWork[0] = red;
    sWork[1] = green;
    sWork[2] = blue;
    sendPixel(CONST_PATCH_COLOR, sWork);
}

void setFlowTimeConstant(float speedX, float speedY)
{
    QXScheduler* scheduler = QXScheduler::instance();
    // A running time of 2500 gives 2.5, so a speed of 0.2 sends an offset of 0.5. Without a
    // scheduler the offset stays 0. It is not wrapped and grows with the running time.
    float seconds = scheduler ? scheduler->getRunningTime() / 1000.0f : 0.0f;
    sWork[0] = seconds * speedX;
    sWork[1] = seconds * speedY;
    sendPixel(CONST_FLOW_TIME, sWork);
}

void setFlowColorConstant(float red, float green, float blue, float scale)
{
    sWork[0] = red * scale;
    sWork[1] = green * scale;
    sWork[2] = blue * scale;
    sendPixel(CONST_FLOW_COLOR, sWork);
}

void setLampColorConstant(float red, float green, float blue, float intensity)
{
    sWork[0] = red * intensity;
    sWork[1] = green * intensity;
    sWork[2] = blue * intensity;
    // Clears what an earlier setter left in the shared array, such as the lamp's range or the
    // specular power.
    sWork[3] = 0.0f;
    sendPixel(CONST_LAMP_COLOR, sWork);
}

void setLampPosConstant(float x, float y, float z, float range)
{
    sWork[0] = x;
    sWork[1] = y;
    sWork[2] = z;
    sWork[3] = range;
    sendPixel(CONST_LAMP_POS, sWork);
}

void setSpecularDirConstant()
{
    const QXVector3& direction = QXRenderContext::sSpecularDir;
    // The program gets the reverse of the stored direction: a z of -0.8 goes out as 0.8.
    sNegatedSpecularDir[0] = -direction.x;
    sNegatedSpecularDir[1] = -direction.y;
    sNegatedSpecularDir[2] = -direction.z;
    sendPixel(CONST_SPECULAR_DIR, sNegatedSpecularDir);
}

void setLightAmbientConstant(const QXColor* color, float scale)
{
    if (!color)
        sendVector(CONST_LIGHT_AMBIENT, QXRenderContext::sLightAmbient);
    else
        sendAmbientPlus(CONST_LIGHT_AMBIENT, *color, scale);
}

void setLightDiffuseConstant(const QXColor* color, float scale)
{
    // Only null selects the global diffuse. A colour with scale 0 sends the plain ambient instead.
    if (!color)
        sendVector(CONST_LIGHT_DIFFUSE, QXRenderContext::sLightDiffuse);
    else
        sendAmbientPlus(CONST_LIGHT_DIFFUSE, *color, scale);
}

void setSpecularColorConstant(const QXColor* color, float intensity, int power)
{
    if (!color) {
        sendVector(CONST_SPECULAR_COLOR, QXRenderContext::sSpecularColor);
        return;
    }
    sWork[0] = color->r * intensity;
    sWork[1] = color->g * intensity;
    sWork[2] = color->b * intensity;
    // The power travels in w and is not multiplied by the intensity. On the null path above, both
    // arguments are ignored and w comes from the global vector.
    sWork[3] = static_cast<float>(power);
    sendPixel(CONST_SPECULAR_COLOR, sWork);
}

void setFogColorConstant()
{
    sendVector(CONST_FOG_COLOR, QXRenderContext::sFogColor);
}

void setFogParamsConstant(bool fogOff)
{
    if (!fogOff) {
        sendVector(CONST_FOG_PARAMS, QXRenderContext::sFogParams);
        return;
    }
    sWork[0] = 100000.0f;
    sWork[2] = 1.0f;
    sendPixel(CONST_FOG_PARAMS, sWork);
}

void setVFogColorConstant()
{
    sendVector(CONST_VFOG_COLOR, QXRenderContext::sVFogColor);
}

void setVFogParamsConstant()
{
    sendVector(CONST_VFOG_PARAMS, QXRenderContext::sVFogParams);
}

void setCameraPosConstant()
{
    const QXVector3& eye = QXCamera::getRenderCamera().getEye();
    sCameraPos[0] = eye.x;
    sCameraPos[1] = eye.y;
    sCameraPos[2] = eye.z;
    sendPixel(CONST_CAMERA_POS, sCameraPos);
}
