#pragma once

#include "core/QXPoint.h"

// 2D affine matrix for scripts: a point (x, y) maps to
// (a*x + c*y + tx, b*x + d*y + ty), i.e. the row vector (x, y, 1) times the
// rows (a, b, 0), (c, d, 0), (tx, ty, 1). m1.concat(m2) applies m1 first.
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

    // this = this followed by m; the translation is carried through m's
    // linear part, so concat composes affine maps exactly.
    void concat(const QXMatrix2D& m);
    // Followed by a scale about the origin (the translation scales too).
    void scale(float sx, float sy);
    // Followed by a turn about the origin in degrees (the translation turns too).
    void rotate(float degrees);
    void translate(float dx, float dy);
    // Exact affine inverse; a matrix whose a*d - b*c is 0 is left unchanged.
    void invert();
    // Maps p in place and returns it.
    QXPoint* transformPoint(QXPoint* p) const;

    static QXMatrix2D sIdentityMatrix;
    // Turn operand built by rotate.
    static QXMatrix2D sRotateTemp;
};
