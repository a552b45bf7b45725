#pragma once

#include "core/QXPoint.h"
#include "core/QXRay.h"

class QXCamera;

// Projections between the stage and the 3D scene through a camera (the
// script layer passes the scene camera and the stage's size). They sit with
// the camera rather than in core's QXUtils because core does not depend on
// the renderer.
class QXProjection {
public:
    // World point to stage coordinates (origin top left, y down), into out or
    // the shared point; null when the point falls outside the depth range
    // (behind the camera or past the far plane).
    static QXPoint* getScreenPosition(QXCamera& camera, float stageWidth, float stageHeight, float x, float y, float z,
                                      QXPoint* out = nullptr);
    // Stage point to a world picking ray (unit direction), into out or the
    // shared ray; never null.
    static QXRay* getMouseRay(QXCamera& camera, float stageWidth, float stageHeight, float x, float y,
                              QXRay* out = nullptr);

    static QXPoint sScreenPoint;
    static QXRay sMouseRay;
};
