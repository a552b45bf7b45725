/*
 * Builds and combines 2D affine matrices in place. scale and rotate each make an operand matrix
 * and hand it to concat, which does the multiplication. rotate keeps its operand in the shared
 * sRotateTemp, so a later rotate on any matrix overwrites it.
 */
#include "core/QXMatrix2D.h"

#include <cmath>

QXMatrix2D QXMatrix2D::sIdentityMatrix;
QXMatrix2D QXMatrix2D::sRotateTemp;

void QXMatrix2D::setVal(float pa, float pb, float pc, float pd, float ptx, float pty)
{
    a = pa;
    b = pb;
    c = pc;
    d = pd;
    tx = ptx;
    ty = pty;
}

void QXMatrix2D::identity()
{
    setVal(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void QXMatrix2D::copyFrom(const QXMatrix2D& m)
{
    setVal(m.a, m.b, m.c, m.d, m.tx, m.ty);
}

void QXMatrix2D::concat(const QXMatrix2D& m)
{
    // All four products are finished before setVal writes, so m may be this same matrix.
    const float na = a * m.a + b * m.c;
    const float nb = a * m.b + b * m.d;
    const float nc = c * m.a + d * m.c;
    const float nd = c * m.b + d * m.d;
    setVal(na, nb, nc, nd, tx + m.tx, ty + m.ty);
}

void QXMatrix2D::scale(float sx, float sy)
{
    concat(QXMatrix2D(sx, 0.0f, 0.0f, sy, 0.0f, 0.0f));
}

void QXMatrix2D::rotate(float degrees)
{
    const float rad = degrees * 3.1415927f / 180.0f;
    const float cs = static_cast<float>(std::cos(static_cast<double>(rad)));
    const float sn = static_cast<float>(std::sin(static_cast<double>(rad)));
    // With 90 degrees on an identity matrix, the point (1, 0) maps to (0, -1).
    sRotateTemp.setVal(cs, -sn, sn, cs, 0.0f, 0.0f);
    concat(sRotateTemp);
}

void QXMatrix2D::translate(float dx, float dy)
{
    tx += dx;
    ty += dy;
}

void QXMatrix2D::invert()
{
    const float det = a * d - b * c;
    if (det == 0.0f)
        return;
    const float na = d / det;
    const float nb = -b / det;
    const float nc = -c / det;
    const float nd = a / det;
    setVal(na, nb, nc, nd, -tx, -ty);
}

QXPoint* QXMatrix2D::transformPoint(QXPoint* p) const
{
    // Both coordinates are saved first, because the new y needs the old x.
    const float x = p->x, y = p->y;
    p->x = a * x + c * y + tx;
    p->y = b * x + d * y + ty;
    return p;
}
