/*
 * Builds, combines and applies 4 x 4 matrices stored row by row, with a point taken as a row
 * vector on the left and the translation in m[12] to m[14]. scale, translation and rotation
 * replace the whole matrix, while their append and prepend forms build the same matrix in sOperand
 * and multiply it in. Products, inverses, transposes and blends are written to sTemp and then
 * copied back. These static work matrices are shared by every instance, so such calls must not run
 * on two threads at once.
 */
#include "core/QXMatrix3D.h"

#include "core/QXBoundBox.h"

#include <cmath>
#include <cstring>

QXMatrix3D QXMatrix3D::sIdentityMatrix;
QXMatrix3D QXMatrix3D::sTemp;
QXMatrix3D QXMatrix3D::sOperand;
QXVector3 QXMatrix3D::sTransformTemp;

void QXMatrix3D::identity()
{
    *this = QXMatrix3D();
}

void QXMatrix3D::copyFrom(const QXMatrix3D& other)
{
    // memmove allows a matrix to be copied onto itself.
    std::memmove(m, other.m, sizeof(m));
}

void QXMatrix3D::scale(float sx, float sy, float sz)
{
    // Whatever the matrix held before is discarded; appendScale and prependScale combine with it
    // instead.
    identity();
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
}

void QXMatrix3D::translation(float x, float y, float z)
{
    identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void QXMatrix3D::rotation(float degrees, QXVector3* axis)
{
    // Radians in single precision, the trigonometry in double rounded to
    // float, so results match across callers that build the same rotation.
    const float rad = degrees * 3.1415927f / 180.0f;
    const float c = static_cast<float>(std::cos(static_cast<double>(rad)));
    const float s = static_cast<float>(std::sin(static_cast<double>(rad)));
    identity();
    // A missing axis (a script passing nil) leaves the identity.
    if (!axis)
        return;
    // The axis is recognised by address, not by value: another vector holding (1, 0, 0) takes the
    // general branch. At 90 degrees about Z_AXIS, m[0] is 0 and m[1] is 1, so (1, 0, 0) turns to
    // (0, 1, 0).
    if (axis == &QXVector3::X_AXIS) {
        m[5] = c;
        m[6] = s;
        m[9] = -s;
        m[10] = c;
    } else if (axis == &QXVector3::Y_AXIS) {
        m[0] = c;
        m[2] = -s;
        m[8] = s;
        m[10] = c;
    } else if (axis == &QXVector3::Z_AXIS) {
        m[0] = c;
        m[1] = s;
        m[4] = -s;
        m[5] = c;
    } else {
        // The formula below needs a unit axis. The caller's own vector is normalised, so it may
        // come back changed.
        axis->normalize();
        const float x = axis->x, y = axis->y, z = axis->z;
        const float o = 1.0f - c;
        m[0] = x * x * o + c;
        m[1] = x * y * o + z * s;
        m[2] = x * z * o - y * s;
        m[4] = x * y * o - z * s;
        m[5] = y * y * o + c;
        m[6] = y * z * o + x * s;
        m[8] = x * z * o + y * s;
        m[9] = y * z * o - x * s;
        m[10] = z * z * o + c;
    }
}

void QXMatrix3D::multiply(const QXMatrix3D& a, const QXMatrix3D& b, QXMatrix3D& result)
{
    // The product is collected in a local array, so result may be the same matrix as a or b.
    float r[16];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r[row * 4 + col] = a.m[row * 4] * b.m[col] + a.m[row * 4 + 1] * b.m[4 + col] +
                               a.m[row * 4 + 2] * b.m[8 + col] + a.m[row * 4 + 3] * b.m[12 + col];
        }
    }
    std::memcpy(result.m, r, sizeof(r));
}

void QXMatrix3D::append(const QXMatrix3D& other)
{
    // The other matrix acts after this one. With a translation of 10 along x, appendScale by 2
    // sends x = 1 to (1 + 10) * 2 = 22.
    multiply(*this, other, sTemp);
    copyFrom(sTemp);
}

void QXMatrix3D::prepend(const QXMatrix3D& other)
{
    // The other matrix acts before this one: with the same translation of 10, prependScale by 2
    // sends x = 1 to 1 * 2 + 10 = 12.
    multiply(other, *this, sTemp);
    copyFrom(sTemp);
}

void QXMatrix3D::appendScale(float sx, float sy, float sz)
{
    sOperand.scale(sx, sy, sz);
    append(sOperand);
}

void QXMatrix3D::appendTranslation(float x, float y, float z)
{
    sOperand.translation(x, y, z);
    append(sOperand);
}

void QXMatrix3D::appendRotation(float degrees, QXVector3* axis)
{
    // With a null axis the operand is the identity, so the matrix keeps its values.
    sOperand.rotation(degrees, axis);
    append(sOperand);
}

void QXMatrix3D::prependScale(float sx, float sy, float sz)
{
    sOperand.scale(sx, sy, sz);
    prepend(sOperand);
}

void QXMatrix3D::prependTranslation(float x, float y, float z)
{
    sOperand.translation(x, y, z);
    prepend(sOperand);
}

void QXMatrix3D::prependRotation(float degrees, QXVector3* axis)
{
    sOperand.rotation(degrees, axis);
    prepend(sOperand);
}

bool QXMatrix3D::invert()
{
    const float* a = m;
    // 2 x 2 minors of the top two rows (s) and the bottom two rows (c).
    const float s0 = a[0] * a[5] - a[4] * a[1];
    const float s1 = a[0] * a[6] - a[4] * a[2];
    const float s2 = a[0] * a[7] - a[4] * a[3];
    const float s3 = a[1] * a[6] - a[5] * a[2];
    const float s4 = a[1] * a[7] - a[5] * a[3];
    const float s5 = a[2] * a[7] - a[6] * a[3];
    const float c5 = a[10] * a[15] - a[14] * a[11];
    const float c4 = a[9] * a[15] - a[13] * a[11];
    const float c3 = a[9] * a[14] - a[13] * a[10];
    const float c2 = a[8] * a[15] - a[12] * a[11];
    const float c1 = a[8] * a[14] - a[12] * a[10];
    const float c0 = a[8] * a[13] - a[12] * a[9];
    // Each minor of the top rows is paired with the one of the bottom rows that uses the other two
    // columns: s0 covers columns 0 and 1, c5 columns 2 and 3. The indices of each pair therefore
    // add up to 5.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float inv = 1.0f / det;
    // The inverse goes to sTemp because every element is computed from the old ones. For a scale
    // of 2 on all axes with m[12] = 6, det is 8, r[0] is 0.5 and r[12] is -3, which undoes x * 2 +
    // 6.
    float* r = sTemp.m;
    r[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
    r[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
    r[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
    r[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
    r[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
    r[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
    r[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
    r[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
    r[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
    r[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
    r[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
    r[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
    r[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
    r[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
    r[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
    r[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
    copyFrom(sTemp);
    return true;
}

void QXMatrix3D::transpose()
{
    // Writing straight into m would overwrite elements still to be read.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            sTemp.m[col * 4 + row] = m[row * 4 + col];
    copyFrom(sTemp);
}

void QXMatrix3D::interpolateTo(const QXMatrix3D& target, float percent)
{
    // percent is a fraction: 0.25 between 10 and 20 gives 12.5, and values outside 0 to 1
    // extrapolate. Elements are blended, not angles, so halfway between no turn and 90 degrees
    // about z the first row is (0.5, 0.5, 0), of length about 0.71.
    for (int i = 0; i < 16; ++i)
        sTemp.m[i] = m[i] * (1.0f - percent) + target.m[i] * percent;
    copyFrom(sTemp);
}

QXVector3* QXMatrix3D::transformVector(const QXVector3& point, QXVector3* out, bool project) const
{
    // The coordinates are copied first, so out may point at the same vector as point.
    const float x = point.x, y = point.y, z = point.z;
    float rx = x * m[0] + y * m[4] + z * m[8] + m[12];
    float ry = x * m[1] + y * m[5] + z * m[9] + m[13];
    float rz = x * m[2] + y * m[6] + z * m[10] + m[14];
    if (project) {
        // Matrices whose fourth column is 0, 0, 0, 1 give w = 1, so the division matters only for
        // projections.
        const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
        rx /= w;
        ry /= w;
        rz /= w;
    }
    // Without out, the result lives in shared storage that the next such call overwrites; the
    // caller must copy what it wants to keep and must not delete it.
    QXVector3* r = out ? out : &sTransformTemp;
    r->setVal(rx, ry, rz);
    return r;
}

void QXMatrix3D::transformCorners(const QXBoundBox& corners, QXBoundBox& out) const
{
    for (int i = 0; i < 8; ++i) {
        const QXVector3& p = corners.corner(i);
        // No division by w takes place here. Results wait in the shared QXBoundBox::sCorners until
        // all eight corners have been read, so out may be the same box as corners.
        QXBoundBox::sCorners[i].setVal(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                                       p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
    }
    for (int i = 0; i < 8; ++i)
        out.corner(i) = QXBoundBox::sCorners[i];
}

QXMatrix3D* QXMatrix3D::createFromBone(const float* data, int offset)
{
    // offset counts floats, and the twelve from there on must be readable. They form three rows of
    // four with the translation last in each row, so the copy below transposes them: p[3], p[7]
    // and p[11] end up in e[12] to e[14]. The caller owns the new matrix.
    const float* p = data + offset;
    QXMatrix3D* r = new QXMatrix3D();
    float* e = r->m;
    e[0] = p[0];
    e[1] = p[4];
    e[2] = p[8];
    e[3] = 0.0f;
    e[4] = p[1];
    e[5] = p[5];
    e[6] = p[9];
    e[7] = 0.0f;
    e[8] = p[2];
    e[9] = p[6];
    e[10] = p[10];
    e[11] = 0.0f;
    e[12] = p[3];
    e[13] = p[7];
    e[14] = p[11];
    e[15] = 1.0f;
    return r;
}

QXMatrix3D* QXMatrix3D::createFromQuaternion(const QXVector3& position, float x, float y, float z, float w)
{
    // A unit quaternion has length 1, which makes s equal to 2.
    const float s = 2.0f / std::sqrt(x * x + y * y + z * z + w * w);
    QXMatrix3D* r = new QXMatrix3D();
    float* e = r->m;
    e[0] = 1.0f - s * (y * y + z * z);
    // For (0, 0, 0.7071, 0.7071) e[1] is -1 and e[4] is 1, so (1, 0, 0) goes to (0, -1, 0), the
    // opposite sense to rotation(90, &Z_AXIS).
    e[1] = s * (x * y - w * z);
    e[2] = s * (x * z + w * y);
    e[4] = s * (x * y + w * z);
    e[5] = 1.0f - s * (x * x + z * z);
    e[6] = s * (y * z - w * x);
    e[8] = s * (x * z - w * y);
    e[9] = s * (y * z + w * x);
    e[10] = 1.0f - s * (x * x + y * y);
    e[3] = e[7] = e[11] = 0.0f;
    // In the last row the position is added after the turn and is not itself rotated. The caller
    // owns the returned matrix.
    e[12] = position.x;
    e[13] = position.y;
    e[14] = position.z;
    e[15] = 1.0f;
    return r;
}
