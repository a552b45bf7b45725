/*
 * Implements component-wise arithmetic, the cross product and normalising. Each method that
 * produces a vector returns the one it wrote, out or the shared sTemp, so a second call without
 * out overwrites the first result.
 */
#include "core/QXVector3.h"

#include <cmath>

// Constant arguments to a constexpr constructor set these before any dynamic initialisation, so
// constructors of other static objects can already read them.
QXVector3 QXVector3::X_AXIS(1.0f, 0.0f, 0.0f);
QXVector3 QXVector3::Y_AXIS(0.0f, 1.0f, 0.0f);
QXVector3 QXVector3::Z_AXIS(0.0f, 0.0f, 1.0f);
QXVector3 QXVector3::ZERO(0.0f, 0.0f, 0.0f);
QXVector3 QXVector3::sTemp;

// Every result is computed before it is stored, so out may alias this or v.
QXVector3* QXVector3::addvec(const QXVector3& v, QXVector3* out) const
{
    QXVector3* r = out ? out : &sTemp;
    r->setVal(x + v.x, y + v.y, z + v.z);
    return r;
}

QXVector3* QXVector3::mulvec(const QXVector3& v, QXVector3* out) const
{
    QXVector3* r = out ? out : &sTemp;
    r->setVal(x * v.x, y * v.y, z * v.z);
    return r;
}

QXVector3* QXVector3::subtract(const QXVector3& v, QXVector3* out) const
{
    QXVector3* r = out ? out : &sTemp;
    r->setVal(x - v.x, y - v.y, z - v.z);
    return r;
}

QXVector3* QXVector3::crossProduct(const QXVector3& v, QXVector3* out) const
{
    QXVector3* r = out ? out : &sTemp;
    // Operand order matters: X_AXIS cross Y_AXIS gives +z, the reverse gives -z.
    r->setVal(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    return r;
}

float QXVector3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

void QXVector3::normalize()
{
    float len = length();
    if (len != 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
}
