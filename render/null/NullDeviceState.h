#pragma once

#include "core/QXRectangle.h"
#include "render/QXContext.h"

// The render state the last calls left on the null device, starting from a
// device's defaults.
struct NullDeviceState {
    bool blending = false;
    int blendSource = QXContext::BLEND_ONE;
    int blendDestination = QXContext::BLEND_ZERO;
    // Bit 0 red, 1 green, 2 blue, 3 alpha.
    int colorWriteMask = 0xF;
    int cullMode = QXContext::CULL_CCW;
    float slopeScaleBias = 0.0f;
    float depthBias = 0.0f;
    bool depthWrite = true;
    int depthCompare = QXContext::COMPARE_LESS_EQUAL;
    bool alphaTest = false;
    int alphaReference = 0;
    bool programBound = false;
    bool scissorTest = false;
    QXRectangle scissor;
    bool stencilTest = false;
    int stencilCompare = QXContext::COMPARE_ALWAYS;
    int stencilPass = QXContext::STENCIL_KEEP;
    int stencilDepthFail = QXContext::STENCIL_KEEP;
    int stencilFail = QXContext::STENCIL_KEEP;
    int stencilReference = 0;
    int stencilReadMask = 0xFF;
    int stencilWriteMask = 0xFF;
    // True while a render texture, not the back buffer, is the target.
    bool targetIsTexture = false;
};
