#pragma once

#include "core/QXPoint.h"

// 2D affine matrix for scripts: a point (x, y) maps to
// (a*x + c*y + tx, b*x + d*y + ty), i.e. the row vector (x, y, 1) times the
// rows (a, b, 0), (c, d, 0), (tx, ty, 1). m1.concat(m2) applies m1's linear
// part first; the translations simply add (scripts rely on this, see concat).
struct QXMatrix2D {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    constexpr QXMatrix2D() = default;
    constexpr QXMatrix2D(float pa, float pb, float pc, float pd, float ptx, float pty)
        : a(pa), b(pb), c(pc), d(pd), tx(ptx), ty(pty)
    {
    }

    void setVal(float pa, float pb, float pc, float pd, float ptx, float pty);
    void identity();
    void copyFrom(const QXMatrix2D& m);

    // a, b, c, d become the product of this linear part with m's; tx and ty
    // add m's (this translation is not carried through m's linear part).
    void concat(const QXMatrix2D& m);
    // concat with a scale (sx, 0, 0, sy): a, c scale by sx, b, d by sy; the
    // translation stays.
    void scale(float sx, float sy);
    // concat with a turn by degrees (cos, -sin, sin, cos); the translation stays.
    void rotate(float degrees);
    void translate(float dx, float dy);
    // The inverse in the sense of concat: the linear part inverted and the
    // translation negated, so concatenating a matrix with its inverse gives
    // the identity. A matrix whose a*d - b*c is 0 is left unchanged.
    void invert();
    // Maps p in place and returns it.
    QXPoint* transformPoint(QXPoint* p) const;

    static QXMatrix2D sIdentityMatrix;
    // Turn operand built by rotate.
    static QXMatrix2D sRotateTemp;
};
