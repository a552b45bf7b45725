#pragma once

#include "world/QXShape3D.h"

// A 3D shape whose lines keep the pen size in screen pixels at any distance.
class QXShapeFixed3D : public QXShape3D {
    QX_DECLARE_TYPE(QXShapeFixed3D)
public:
    QXShapeFixed3D();

    void drawLine3D(const QXVector3& a, const QXVector3& b) override;
};
