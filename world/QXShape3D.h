#pragma once

#include "core/QXVector3.h"
#include "world/QXShape.h"

// A shape that also draws in 3D, through the current camera.
class QXShape3D : public QXShape {
    QX_DECLARE_TYPE(QXShape3D)
public:
    QXShape3D() = default;

    virtual void drawLine3D(const QXVector3& a, const QXVector3& b);
    virtual void drawTriangle3D(const QXVector3& a, const QXVector3& b, const QXVector3& c, bool filled = true);
    virtual void drawAxisBox(const QXVector3& min, const QXVector3& max, bool filled = true);
    // Nothing when any corner is missing.
    virtual void drawBoundBox(const QXVector3* const corners[8], bool filled = true);
};
