#pragma once

#include "core/QXObjectVector.h"
#include "core/QXWeakRef.h"
#include "display/QXDisplayObject.h"
#include "render/QXCamera.h"

class QXRenderTexture;

// An off-screen image of the scene that the 3D passes sample (the shadow
// map, the reflection map): a render texture, the camera it is drawn
// through, and the display objects drawn into it. The map does not own what
// it draws: a target or list deleted elsewhere reads null and is skipped.
class QXOffscreenMap {
public:
    QXOffscreenMap(const QXOffscreenMap&) = delete;
    QXOffscreenMap& operator=(const QXOffscreenMap&) = delete;
    // Disposes the texture while the device lives.
    virtual ~QXOffscreenMap();

    QXCamera& getCamera() { return camera; }
    QXDisplayObject* getTarget() const { return target.get(); }
    void setTarget(QXDisplayObject* object) { target = object; }
    QXObjectVector* getTargetEx() const { return targetEx.get(); }
    void setTargetEx(QXObjectVector* objects) { targetEx = objects; }
    // Sizes outside 1..2048 are ignored and keep the texture; otherwise the
    // texture is replaced by a new one of that size, cleared to white with
    // the map's clear alpha.
    void createTexture(int width, int height);
    // Draws the target, then each extra target, into the texture; nothing
    // without both a target and a texture. False when nothing was drawn.
    bool drawTargets();

    QXRenderTexture* texture = nullptr;
    QXCamera camera;
    QXWeakRef<QXDisplayObject> target;
    QXWeakRef<QXObjectVector> targetEx;

protected:
    explicit QXOffscreenMap(float clearAlpha) : mClearAlpha(clearAlpha) {}

private:
    float mClearAlpha;
};
