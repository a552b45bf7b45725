#include "render/QXShaderConstants.h"

#include "core/QXScheduler.h"
#include "render/QXContext.h"

namespace {

const char* const kNames[SHADER_CONSTANT_COUNT] = {
    "mvpMatrix", "boneMatrices", "acolor", "addcolor", "uvanim", "lightDir", "lightAmbient",
    "lightDiffuse", "screenScale", "worldViewMatrix", "projMatrix", "particleDirMatrix",
    "particleScale", "warpParams", "colortest", "sizeGrid", "worldMatrix", "specularDir",
    "specularColor", "cameraPos", "lampPos", "lampColor", "fogColor", "fogParams", "vfogColor",
    "vfogParams", "timeParams", "feedbacks", "glowDir", "glowColor", "grayColor", "patchParams",
    "patchColor", "flowTime", "flowColor", "declPos", "ribbonPos", "ribbonColor",
    "viewProjMatrix", "edgeSize", "grayParams", "blurOffset", "motionblurOffset",
    "gaussianOffset", "gaussianParams", "bloomColor", "bloomParams", "depthOffset",
    "depthParams", "shadowMaps", "shadowParams", "shadowColor", "shadowMatrix",
};

// Shared by the setters: each writes only the components it names; the rest
// keep what an earlier setter left, which no program reads.
float sWork[4] = {0.0f, 0.0f, 0.0f, 0.0f};

void sendPixel(int id, const float* values)
{
    if (QXContext::instance)
        QXContext::instance->setProgramVectors(1, id, values, 1);
}

}  // namespace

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
