#pragma once

// A 3D vector or point (the world is Z-up). Operations that produce a vector
// write into the caller's `out`, or into the shared temporary `sTemp` when
// none is given; callers that keep the result copy it before the next call.
struct QXVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr QXVector3() = default;
    constexpr QXVector3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    void setVal(float px, float py, float pz)
    {
        x = px;
        y = py;
        z = pz;
    }

    QXVector3* addvec(const QXVector3& v, QXVector3* out = nullptr) const;
    QXVector3* mulvec(const QXVector3& v, QXVector3* out = nullptr) const;
    QXVector3* subtract(const QXVector3& v, QXVector3* out = nullptr) const;
    QXVector3* crossProduct(const QXVector3& v, QXVector3* out = nullptr) const;

    float dotProduct(const QXVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    float length() const;
    // Divides by the length when it is not 0; a zero vector stays zero.
    void normalize();

    // Engine-wide constants; QXMatrix3D::rotation recognises the axes by address.
    static QXVector3 X_AXIS;
    static QXVector3 Y_AXIS;
    static QXVector3 Z_AXIS;
    static QXVector3 ZERO;
    // Shared result of addvec, mulvec, subtract and crossProduct (and of the
    // bound-box ray tests, which leave the ray origin relative to the box centre).
    static QXVector3 sTemp;
};
