/*
 * Turns a camera's eye, target, projection settings and viewport into the matrices and frustum
 * that draws use. Setters store values and raise a flag for the matrix concerned; its accessor
 * rebuilds it when the flag is up. The combined matrices are made anew at each call from these
 * cached ones, in one static matrix shared by all cameras, so a result must be used or copied
 * before the next such call. Two static flags pick the camera that draws go through.
 */
#include "render/QXCamera.h"

#include <cmath>

QXMatrix3D QXCamera::sViewProjection;
QXVector3 QXCamera::sDirection;
bool QXCamera::sUIPass = false;
bool QXCamera::sScreenPass = false;

QXCamera::QXCamera() : eye(0.0f, -200.0f, 200.0f), center(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f) {}

QXCamera& QXCamera::sceneCamera()
{
    static QXCamera camera;
    return camera;
}

QXCamera& QXCamera::uiCamera()
{
    static QXCamera camera;
    return camera;
}

QXCamera& QXCamera::screenCamera()
{
    static QXCamera camera;
    return camera;
}

// The screen flag is tested first, so it wins while the UI flag is up too.
QXCamera& QXCamera::getRenderCamera()
{
    if (sScreenPass)
        return screenCamera();
    return sUIPass ? uiCamera() : sceneCamera();
}

void QXCamera::lookAt(float ex, float ey, float ez, float cx, float cy, float cz, const QXVector3* upVector)
{
    eye.setVal(ex, ey, ez);
    center.setVal(cx, cy, cz);
    up = upVector ? *upVector : QXVector3::Z_AXIS;
    viewDirty = true;
}

// Writing through getEye() or the public field leaves viewDirty as it was; this setter makes the
// next viewMatrix() rebuild.
void QXCamera::setEye(float x, float y, float z)
{
    eye.setVal(x, y, z);
    viewDirty = true;
}

void QXCamera::setCenter(float x, float y, float z)
{
    center.setVal(x, y, z);
    viewDirty = true;
}

void QXCamera::setUp(float x, float y, float z)
{
    up.setVal(x, y, z);
    viewDirty = true;
}

QXVector3* QXCamera::getDirection() const
{
    center.subtract(eye, &sDirection);
    return &sDirection;
}

// Normalises the static vector in place, so a pointer kept from getDirection, on this camera or
// another, now shows this unit vector.
QXVector3* QXCamera::getDirectionNorm() const
{
    getDirection()->normalize();
    return &sDirection;
}

void QXCamera::setShakeVal(float value)
{
    if (value == shakeVal)
        return;
    shakeVal = value;
    viewDirty = true;
}

void QXCamera::perspective(float fovDegrees, float targetWidth, float targetHeight, float nearPlane, float farPlane)
{
    fov = fovDegrees;
    width = targetWidth;
    height = targetHeight;
    zNear = nearPlane;
    zFar = farPlane;
    // A target of no height has no aspect; 0 keeps the last good projection.
    aspect = targetHeight != 0.0f ? targetWidth / targetHeight : 0.0f;
    isOrtho = false;
    projDirty = true;
}

void QXCamera::ortho(float targetWidth, float targetHeight, float nearPlane, float farPlane)
{
    width = targetWidth;
    height = targetHeight;
    zNear = nearPlane;
    zFar = farPlane;
    isOrtho = true;
    projDirty = true;
}

void QXCamera::setViewport(const QXRectangle* rect)
{
    if (!rect)
        return;
    viewportRect = *rect;
    viewportDirty = true;
}

void QXCamera::viewport(float x, float y, float w, float h)
{
    viewportRect.setVal(x, y, w, h);
    viewportDirty = true;
}

// Builds the basis from s (right), u (up) and f (forward), which is stored negated so that the
// view looks down negative z. The second cross product makes u square to f even when up is tilted.
// For the default eye (0, -200, 200) looking at the origin, s is (1, 0, 0), u about (0, 0.71,
// 0.71), and the origin lands at view z -283. up must not run along f, as their cross product
// would be zero.
void QXCamera::buildViewMatrix()
{
    QXVector3 f(center.x - eye.x, center.y - eye.y, center.z - eye.z);
    f.normalize();
    QXVector3 u0 = up;
    u0.normalize();
    QXVector3 s;
    f.crossProduct(u0, &s);
    s.normalize();
    QXVector3 u;
    s.crossProduct(f, &u);
    u.normalize();
    // Shaking moves only the translation; the directions use the steady eye.
    // A copy of its own: the shared direction holds what getDirection last
    // handed a script.
    QXVector3 p = eye;
    if (shakeVal != 0.0f)
        p.z += shakeVal;
    float* m = viewMat.m;
    m[0] = s.x;
    m[1] = u.x;
    m[2] = -f.x;
    m[3] = 0.0f;
    m[4] = s.y;
    m[5] = u.y;
    m[6] = -f.y;
    m[7] = 0.0f;
    m[8] = s.z;
    m[9] = u.z;
    m[10] = -f.z;
    m[11] = 0.0f;
    m[12] = -s.dotProduct(p);
    m[13] = -u.dotProduct(p);
    m[14] = f.dotProduct(p);
    m[15] = 1.0f;
}

void QXCamera::buildOrthoMatrix()
{
    // A target of no size (or no depth) keeps the last good projection.
    if (width == 0.0f || height == 0.0f || zNear == zFar)
        return;
    float* m = projMat.m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = 2.0f / width;
    m[5] = 2.0f / height;
    // With zNear 1 and zFar 101, m[10] and m[14] are both -0.01: view z -1 gives depth 0, view z
    // -101 gives 1.
    m[10] = 1.0f / (zNear - zFar);
    m[14] = zNear / (zNear - zFar);
    m[15] = 1.0f;
}

void QXCamera::buildPerspectiveMatrix()
{
    const float half = fov * 0.5f * 3.1415927f / 180.0f;
    const float sn = static_cast<float>(std::sin(static_cast<double>(half)));
    const float cs = static_cast<float>(std::cos(static_cast<double>(half)));
    // Degenerate settings keep the last good projection.
    if (zFar - zNear == 0.0f || sn == 0.0f || aspect == 0.0f)
        return;
    float* m = projMat.m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    // A fov of 90 makes cs / sn 1, so at aspect 2 the x scale is 0.5 and the y scale 1.
    m[0] = (cs / sn) / aspect;
    m[5] = cs / sn;
    m[10] = -(zFar + zNear) / (zFar - zNear);
    m[11] = -1.0f;
    m[14] = -2.0f * zNear * zFar / (zFar - zNear);
}

void QXCamera::buildViewportMatrix()
{
    // Before perspective or ortho gave the camera a target size there is
    // nothing to place the viewport in: the last matrix (identity) stays.
    if (width == 0.0f || height == 0.0f)
        return;
    float* m = viewportMat.m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = viewportRect.width / width;
    m[5] = viewportRect.height / height;
    m[10] = 1.0f;
    m[12] = (2.0f * viewportRect.x - width) / width;
    m[13] = -(2.0f * viewportRect.y - height) / height;
    m[15] = 1.0f;
}

QXMatrix3D& QXCamera::viewMatrix()
{
    if (viewDirty) {
        buildViewMatrix();
        viewDirty = false;
    }
    return viewMat;
}

QXMatrix3D& QXCamera::projectionMatrix()
{
    if (projDirty) {
        if (isOrtho)
            buildOrthoMatrix();
        else
            buildPerspectiveMatrix();
        // The flag drops even when the builder returned early, so degenerate settings are not
        // tried again until perspective or ortho is called.
        projDirty = false;
    }
    return projMat;
}

QXMatrix3D& QXCamera::viewportMatrix()
{
    if (viewportDirty) {
        buildViewportMatrix();
        viewportDirty = false;
    }
    return viewportMat;
}

QXMatrix3D& QXCamera::viewProjectionMatrix()
{
    // Works on a copy because append changes its matrix in place, and the cached view must stay as
    // built.
    sViewProjection.copyFrom(viewMatrix());
    sViewProjection.append(projectionMatrix());
    if (viewportRect.empty)
        return sViewProjection;
    sViewProjection.append(viewportMatrix());
    return sViewProjection;
}

QXMatrix3D& QXCamera::projViewportMatrix()
{
    sViewProjection.copyFrom(projectionMatrix());
    sViewProjection.append(viewportMatrix());
    return sViewProjection;
}

void QXCamera::buildFrustum()
{
    // Brings the dirty matrices up to date on the way, and overwrites the shared result matrix.
    QXMatrix3D& m = viewProjectionMatrix();
    if (isOrtho)
        frustum.build(m, 1.0f, 1.0f);
    else
        frustum.build(m, 2.0f * zNear, zFar);
}
