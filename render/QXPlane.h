#pragma once

#include "core/QXVector3.h"

// A plane: points p with normal . p + d = 0. The side tests use a tolerance
// of 0.001 on the signed distance.
struct QXPlane {
    static constexpr int NONE_SIDE = 0;
    static constexpr int NEGATIVE_SIDE = 1;
    static constexpr int POSITIVE_SIDE = 2;
    static constexpr float kTolerance = 0.001f;

    QXVector3 normal;
    float d = 0.0f;

    constexpr QXPlane() = default;
    constexpr QXPlane(float a, float b, float c, float dist) : normal(a, b, c), d(dist) {}

    // normal stored as given (not normalised), d = -(normal . point).
    void setVal(const QXVector3& n, const QXVector3& point);
    // Through three points, normalised; collinear points leave a zero plane.
    void build(const QXVector3& p1, const QXVector3& p2, const QXVector3& p3);
    void normalize();

    float getDistance(const QXVector3& p) const { return normal.dotProduct(p) + d; }
    int getSide(const QXVector3& p) const;
    int getSideBox(const QXVector3& center, const QXVector3& halfSize) const;
    int getSideBall(const QXVector3& center, float radius) const;
    bool containPoint(const QXVector3& p) const;
    // Where the line through from and to meets the plane, into out or the
    // shared temporary; null when the line is parallel to the plane.
    QXVector3* getIntersectPoint(const QXVector3& from, const QXVector3& to, QXVector3* out = nullptr) const;

    static QXVector3 sIntersectTemp;
};
