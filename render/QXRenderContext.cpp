/*
 * Defines the shared render settings with their starting values, and the setters that keep
 * directions at unit length and pack colours into four-component vectors. Writing a fog colour
 * tells nobody by itself: updateFogColor has to run for the listeners to receive it.
 */
#include "render/QXRenderContext.h"

#include "core/QXMatrix3D.h"
#include "render/QXCamera.h"

QXVector3 QXRenderContext::sLightDir;
QXVector3 QXRenderContext::sSpecularDir;
int QXRenderContext::sUseFogColorBack = 0;
QXVector4 QXRenderContext::sLightDiffuse(0.6f, 0.6f, 0.6f, 0.0f);
QXVector4 QXRenderContext::sLightAmbient(0.6f, 0.6f, 0.6f, 0.0f);
QXVector4 QXRenderContext::sSpecularColor(0.3f, 0.3f, 0.3f, 5.0f);
QXVector4 QXRenderContext::sFogColor(0.0f, 0.5f, 0.5f, 0.0f);
QXVector4 QXRenderContext::sFogParams(1000.0f, 5000.0f, 4000.0f, 1.0f);
QXVector4 QXRenderContext::sVFogColor(0.5f, 0.5f, 0.4f, 0.0f);
QXVector4 QXRenderContext::sVFogParams(0.0f, 0.0f, 0.0f, 1.0f);
QXVector4 QXRenderContext::sGlowColor(0.0f, 0.4f, 0.4f, 5.0f);
QXVector3 QXRenderContext::sGlowDirGiven;
QXVector3 QXRenderContext::sGlowDir;
QXVector4 QXRenderContext::sLampColor(1.0f, 1.0f, 1.0f, 1.0f);
int QXRenderContext::sLampRange = 0;

// Being local to the function, the list exists by the time anyone joins it, even from another
// file's static initialisers.
QXRenderContext::ClearColorListeners& QXRenderContext::clearColorListeners()
{
    static ClearColorListeners listeners;
    return listeners;
}

QXCamera& QXRenderContext::sCamera = QXCamera::sceneCamera();
QXCamera& QXRenderContext::sUICamera = QXCamera::uiCamera();
QXCamera& QXRenderContext::sScreenCamera = QXCamera::screenCamera();

void QXRenderContext::updateFogColor()
{
    // 1 picks the fog and 2 the vertical fog; with any other value nobody is told, so listeners
    // keep the colour they had.
    const QXVector4* source = sUseFogColorBack == 1 ? &sFogColor : sUseFogColorBack == 2 ? &sVFogColor : nullptr;
    if (source)
        clearColorListeners().notify(source->x, source->y, source->z);
}

void QXRenderContext::setLightColor(const QXColor& diffuse, const QXColor& ambient, const QXColor& specular,
                                    float power)
{
    sLightDiffuse.setVal(diffuse.r, diffuse.g, diffuse.b, 0.0f);
    sLightAmbient.setVal(ambient.r, ambient.g, ambient.b, 0.0f);
    // The fourth component carries the specular power, not an alpha.
    sSpecularColor.setVal(specular.r, specular.g, specular.b, power);
}

void QXRenderContext::setLightDirection(float x, float y, float z)
{
    sLightDir.setVal(x, y, z);
    sLightDir.normalize();
}

void QXRenderContext::setSpecularDirection(float x, float y, float z)
{
    sSpecularDir.setVal(x, y, z);
    sSpecularDir.normalize();
}

void QXRenderContext::setGlowDirection(float x, float y, float z)
{
    QXVector3 d(x, y, z);
    d.normalize();
    sGlowDirGiven = d;
    QXVector3 s;
    // s is square to both the direction and Z, and u, square to s and the direction, is the up
    // nearest to Z: for d = (1, 0, 0), u is (0, 0, 1).
    d.crossProduct(QXVector3::Z_AXIS, &s);
    QXVector3 u;
    s.crossProduct(d, &u);
    // The rotations normalise their axis in place: hand them copies.
    QXVector3 firstAxis = u;
    QXVector3 secondAxis = d;
    QXMatrix3D m;
    // The order matters. The first turn tips the direction 45 degrees away from itself, and the
    // second swings the tipped vector round the original. Turning about d first would leave d
    // where it was, and the second angle would have no effect.
    m.appendRotation(-45.0f, &firstAxis);
    m.appendRotation(-45.0f, &secondAxis);
    m.transformVector(d, &sGlowDir);
    sGlowDir.normalize();
}
