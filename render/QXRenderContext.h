#pragma once

#include "core/QXColor.h"
#include "core/QXSubscribers.h"
#include "core/QXVector3.h"
#include "core/QXVector4.h"

class QXCamera;

// The global render settings every draw reads: light, specular, fog and
// vertical fog, glow and lamp. Written by scripts and by the scene's weather.
class QXRenderContext {
public:
    static constexpr int BLEND_NORMAL = 0;
    static constexpr int BLEND_ADD = 1;
    static constexpr int BLEND_MUL = 2;
    static constexpr int BLEND_REPLACE = 3;

    static QXVector3 sLightDir;
    static QXVector3 sSpecularDir;
    static int sUseFogColorBack;

    static QXVector4 sLightDiffuse;
    static QXVector4 sLightAmbient;
    static QXVector4 sSpecularColor;
    static QXVector4 sFogColor;
    static QXVector4 sFogParams;
    static QXVector4 sVFogColor;
    static QXVector4 sVFogParams;
    static QXVector4 sGlowColor;
    // The direction setGlowDirection was given, unit length: the map
    // layer's glow step lights the rim from it.
    static QXVector3 sGlowDirGiven;
    // That direction turned (unit length): the lit pass's outline.
    static QXVector3 sGlowDir;
    static QXVector4 sLampColor;
    static int sLampRange;

    // Told the fog colour (red, green, blue) whenever updateFogColor picks
    // one as the background: the stage takes it as its clear colour.
    using ClearColorListeners = QXSubscribers<float, float, float>;
    static ClearColorListeners& clearColorListeners();

    // The three cameras of the run (QXCamera::sceneCamera, uiCamera,
    // screenCamera) under their script names.
    static QXCamera& sCamera;
    static QXCamera& sUICamera;
    static QXCamera& sScreenCamera;

    static void updateFogColor();
    static void setLightColor(const QXColor& diffuse, const QXColor& ambient, const QXColor& specular, float power);
    static void setLightDirection(float x, float y, float z);
    static void setSpecularDirection(float x, float y, float z);
    static void setGlowDirection(float x, float y, float z);
};
