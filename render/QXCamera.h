#pragma once

#include "core/QXMatrix3D.h"
#include "core/QXRectangle.h"
#include "core/QXVector3.h"
#include "render/QXFrustum.h"

// Eye, target and projection with view, projection and viewport matrices
// rebuilt lazily: setters only store and raise a dirty flag, the next read of
// a matrix rebuilds it. Z-up look-at; angles in degrees. An empty viewport
// stands for the whole target and is left out of viewProjectionMatrix.
class QXCamera {
public:
    QXCamera();

    QXVector3 eye;
    QXVector3 center;
    QXVector3 up;
    QXMatrix3D viewMat;
    bool viewDirty = true;
    float fov = 90.0f;
    float aspect = 1.0f;
    float zNear = 1.0f;
    float zFar = 10000.0f;
    bool isOrtho = false;
    float width = 0.0f;
    float height = 0.0f;
    QXMatrix3D projMat;
    bool projDirty = true;
    QXFrustum frustum;
    QXRectangle viewportRect;
    QXMatrix3D viewportMat;
    bool viewportDirty = true;
    float shakeVal = 0.0f;

    // up defaults to Z_AXIS when null.
    void lookAt(float ex, float ey, float ez, float cx, float cy, float cz, const QXVector3* upVector = nullptr);
    void setEye(float x, float y, float z);
    void setCenter(float x, float y, float z);
    void setUp(float x, float y, float z);
    QXVector3& getEye() { return eye; }
    QXVector3& getCenter() { return center; }
    QXVector3& getUp() { return up; }
    // center - eye (normalised unless zero) in the shared direction temporary.
    QXVector3* getDirection() const;
    QXVector3* getDirectionNorm() const;
    // Vertical offset of the eye when the view is built; an equal value
    // leaves the view clean.
    void setShakeVal(float value);

    void perspective(float fovDegrees, float targetWidth, float targetHeight, float nearPlane, float farPlane);
    void ortho(float targetWidth, float targetHeight, float nearPlane, float farPlane);
    // Copies the rectangle including its empty flag; null is ignored.
    void setViewport(const QXRectangle* rect);
    void viewport(float x, float y, float w, float h);
    QXRectangle& getViewportRect() { return viewportRect; }

    QXMatrix3D& viewMatrix();
    QXMatrix3D& projectionMatrix();
    QXMatrix3D& getViewMatrix() { return viewMatrix(); }
    QXMatrix3D& getProjectionMatrix() { return projectionMatrix(); }
    QXMatrix3D& viewportMatrix();
    // view x projection (x viewport unless the viewport is empty), in the
    // static matrix shared with projViewportMatrix: each call overwrites it.
    QXMatrix3D& viewProjectionMatrix();
    // projection x viewport, always both.
    QXMatrix3D& projViewportMatrix();
    // Rebuilds frustum from the current matrices; it is stale until then.
    void buildFrustum();

    // The three cameras of the run: scene, UI and screen. Draws use
    // getRenderCamera, which answers the UI camera while the UI layer draws.
    static QXCamera& sceneCamera();
    static QXCamera& uiCamera();
    static QXCamera& screenCamera();
    static QXCamera& getRenderCamera();
    // Raised by the layer render around the UI layer's drawing.
    static void setUIPass(bool on) { sUIPass = on; }
    static bool isUIPass() { return sUIPass; }
    // Raised around a pass drawn through the screen camera; the core draw
    // path never raises it.
    static void setScreenPass(bool on) { sScreenPass = on; }
    static bool isScreenPass() { return sScreenPass; }

    // Result of viewProjectionMatrix and projViewportMatrix.
    static QXMatrix3D sViewProjection;
    // Result of getDirection and getDirectionNorm.
    static QXVector3 sDirection;

    // The builders write their matrix without touching the dirty flags.
    // The view builder leaves the (possibly shaken) eye in sDirection.
    void buildViewMatrix();
    // Leaves projMat unchanged when zFar = zNear, the half angle's sine is 0
    // or aspect is 0 (perspective gives a target of no height aspect 0).
    void buildPerspectiveMatrix();
    // Centred on the view axis; depth maps zNear to 0 and zFar to 1. Leaves
    // projMat unchanged while the target has no width or height.
    void buildOrthoMatrix();
    // Leaves viewportMat unchanged while the target has no width or height.
    void buildViewportMatrix();

private:
    static bool sUIPass;
    static bool sScreenPass;
};
