/*
 * Takes world points to the stage and stage points back to world rays, both through the camera's
 * view-projection matrix. Without an out argument the result sits in a shared object that the next
 * such call overwrites.
 */
#include "render/QXProjection.h"

#include "render/QXCamera.h"

QXPoint QXProjection::sScreenPoint;
QXRay QXProjection::sMouseRay;

namespace {

// (x, y, z, 1) x m divided by w.
QXVector3 projectPoint(const QXMatrix3D& mat, float x, float y, float z)
{
    const float* m = mat.m;
    // Vectors are rows here, so the translation sits in m[12] to m[14].
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    return QXVector3((x * m[0] + y * m[4] + z * m[8] + m[12]) / w, (x * m[1] + y * m[5] + z * m[9] + m[13]) / w,
                     (x * m[2] + y * m[6] + z * m[10] + m[14]) / w);
}

QXMatrix3D sInverse;

}  // namespace

QXPoint* QXProjection::getScreenPosition(QXCamera& camera, float stageWidth, float stageHeight, float x, float y,
                                         float z, QXPoint* out)
{
    const QXVector3 n = projectPoint(camera.viewProjectionMatrix(), x, y, z);
    // Written so that NaN (w = 0) also counts as outside.
    if (!(n.z > 0.0f && n.z < 1.0f))
        return nullptr;
    QXPoint* p = out ? out : &sScreenPoint;
    // On an 800 by 600 stage, n = (0, 0) lands at (400, 300) and n = (1, 1) at (800, 0). Only
    // depth was tested, so the point may lie off the stage.
    p->setVal(stageWidth * 0.5f * (n.x + 1.0f), stageHeight * 0.5f * (1.0f - n.y));
    return p;
}

QXRay* QXProjection::getMouseRay(QXCamera& camera, float stageWidth, float stageHeight, float x, float y, QXRay* out)
{
    const float nx = x / (stageWidth * 0.5f) - 1.0f;
    const float ny = 1.0f - y / (stageHeight * 0.5f);
    // An orthographic ray starts at the unprojected point, so that is taken at depth 0; a
    // perspective ray only needs it for direction.
    const float nz = camera.isOrtho ? 0.0f : 1.0f;
    sInverse.copyFrom(camera.viewProjectionMatrix());
    sInverse.invert();
    const QXVector3 p = projectPoint(sInverse, nx, ny, nz);
    QXRay* ray = out ? out : &sMouseRay;
    if (camera.isOrtho) {
        ray->orig = p;
        // Orthographic rays are all parallel to the view direction; only their origins differ.
        ray->dir.setVal(camera.center.x - camera.eye.x, camera.center.y - camera.eye.y, camera.center.z - camera.eye.z);
    } else {
        ray->orig = camera.eye;
        ray->dir.setVal(p.x - camera.eye.x, p.y - camera.eye.y, p.z - camera.eye.z);
    }
    ray->dir.normalize();
    // Clears what an earlier pick left in a reused ray.
    ray->result = QXVector4();
    return ray;
}
