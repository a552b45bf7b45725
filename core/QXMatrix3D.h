#pragma once

#include "core/QXVector3.h"

struct QXBoundBox;

// 4 x 4 float matrix stored row by row and applied to row vectors: a point
// (x, y, z, 1) times the matrix, translation in m[12..14]; a.append(b) applies
// a first, then b. Products are formed in the shared scratch matrix and copied
// back, so a matrix may be combined with itself; nothing here allocates.
struct QXMatrix3D {
    float m[16];

    constexpr QXMatrix3D() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    void identity();
    void copyFrom(const QXMatrix3D& other);

    void scale(float sx, float sy, float sz);
    void translation(float x, float y, float z);
    // Rotation in degrees about axis. The static axis constants take exact
    // short paths; any other axis is normalised in place (the caller's vector
    // changes) unless its length is 0.
    void rotation(float degrees, QXVector3* axis);

    void append(const QXMatrix3D& other);
    void prepend(const QXMatrix3D& other);
    void appendScale(float sx, float sy, float sz);
    void appendTranslation(float x, float y, float z);
    void appendRotation(float degrees, QXVector3* axis);
    void prependScale(float sx, float sy, float sz);
    void prependTranslation(float x, float y, float z);
    void prependRotation(float degrees, QXVector3* axis);

    // Inverse by cofactors over the determinant. Always answers true; a
    // singular matrix ends with non-finite elements.
    bool invert();
    void transpose();
    void interpolateTo(const QXMatrix3D& target, float percent);

    // (x, y, z, 1) x this into out, or the shared transform temporary; with
    // project the result is divided by its w (no test for 0). point may be out.
    QXVector3* transformVector(const QXVector3& point, QXVector3* out = nullptr, bool project = false) const;
    // Affine transform of the eight corners (no divide); out may be corners.
    void transformCorners(const QXBoundBox& corners, QXBoundBox& out) const;

    float getRawData(int index) const { return index >= 0 && index < 16 ? m[index] : 0.0f; }
    void setRawData(int index, float value)
    {
        if (index >= 0 && index < 16)
            m[index] = value;
    }

    // new matrices owned by the caller.
    // A 3 x 4 bone block of 12 floats at offset, stored transposed.
    static QXMatrix3D* createFromBone(const float* data, int offset);
    static QXMatrix3D* createFromQuaternion(const QXVector3& position, float qx, float qy, float qz, float qw);

    // result = a x b without touching the shared scratch matrix (result may alias either).
    static void multiply(const QXMatrix3D& a, const QXMatrix3D& b, QXMatrix3D& result);

    static QXMatrix3D sIdentityMatrix;
    // Receives append, prepend, invert, transpose and interpolateTo results before the copy back.
    static QXMatrix3D sTemp;
    // Operand of the append/prepend scale, translation and rotation helpers.
    static QXMatrix3D sOperand;
    // Result of transformVector without an out vector.
    static QXVector3 sTransformTemp;
};
