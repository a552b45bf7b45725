#pragma once

#include "world/QXShape.h"

// A 2D shape whose lines keep the pen size in screen pixels: each line
// vertex carries its direction and half width, and the program widens it
// on screen. Filled primitives carry zeroes and are not widened.
class QXShapeFixed : public QXShape {
    QX_DECLARE_TYPE(QXShapeFixed)
public:
    QXShapeFixed();

    void drawLine(const QXPoint& p1, const QXPoint& p2) override;
};
