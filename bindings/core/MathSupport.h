/*
 * Adapts script calls on points, vectors, rectangles, colours, matrices, boxes and rays to the
 * engine's value types. A function either computes its answer from the public fields or tests its
 * pointer operands for null and forwards to the engine member; self is not tested, so it must not
 * be null. Many functions share a name and are told apart by the type of their first parameter.
 * Some results are pointers to shared statics, QXVector3::sTemp and the sCenter of each box type,
 * which the next call using the same static overwrites, so a caller that keeps such a result has
 * to copy it first.
 */
#pragma once

#include <cmath>
#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/core/ByteArraySupport.h"
#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXColor.h"
#include "core/QXLine.h"
#include "core/QXMath.h"
#include "core/QXMatrix2D.h"
#include "core/QXMatrix3D.h"
#include "core/QXPoint.h"
#include "core/QXRay.h"
#include "core/QXRectangle.h"
#include "core/QXVector2.h"
#include "core/QXVector3.h"
#include "core/QXVector4.h"

// Free functions bound as members of the math and geometry values; named as
// the script sees them so that their error texts name the script function.
// Arithmetic is single precision throughout.
//
// An object argument the script passes as nil passes the argument test but is
// no operand: the operation then does nothing and answers nil, false or 0.
// Only the out vectors give nil a meaning (the shared temporaries).
namespace scriptapi {

// Points and vectors.

inline float length(QXPoint* p)
{
    // The squares are summed in float, so (3, 4) gives 5, but components beyond roughly 1.8e19
    // overflow to infinity before the root is taken.
    return std::sqrt(p->x * p->x + p->y * p->y);
}

inline QXPoint add(QXPoint* self, QXPoint p)
{
    return QXPoint(self->x + p.x, self->y + p.y);
}

inline QXPoint subtract(QXPoint* self, QXPoint p)
{
    return QXPoint(self->x - p.x, self->y - p.y);
}

inline void copyFrom(QXPoint* self, QXPoint p)
{
    *self = p;
}

inline bool equals(QXPoint* self, QXPoint p)
{
    // Exact comparison without tolerance: points that differ by a rounding error are unequal, and
    // a NaN coordinate makes a point unequal even to itself.
    return self->x == p.x && self->y == p.y;
}

// Scales the point to the length thickness: (3, 4) with 10 becomes (0.6, 0.8) and then (6, 8). A
// negative thickness turns the direction round.
inline void normalize(QXPoint* self, float thickness)
{
    const float len = length(self);
    // A zero point has no direction and stays (0, 0); dividing would turn both coordinates into
    // NaN.
    if (len != 0.0f) {
        self->x /= len;
        self->y /= len;
    }
    if (thickness != 1.0f) {
        self->x *= thickness;
        self->y *= thickness;
    }
}

inline void offset(QXPoint* self, float dx, float dy)
{
    self->x += dx;
    self->y += dy;
}

inline float length(QXVector2* v)
{
    return std::sqrt(v->x * v->x + v->y * v->y);
}

inline float length(QXVector4* v)
{
    // w counts like the other components: (1, 2, 2, 4) gives the root of 25, which is 5.
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w);
}

inline void setVecVal(QXVector3* self, QXVector3* v)
{
    if (v)
        *self = *v;
}

inline void normalizeVal(QXVector3* self, float len)
{
    // Must come before the scaling, which reads the normalized fields back from self. A zero
    // vector gets no test here, so its result depends on the engine's normalize.
    self->normalize();
    self->setVal(self->x * len, self->y * len, self->z * len);
}

inline void scaleVal(QXVector3* self, float s)
{
    self->setVal(self->x * s, self->y * s, self->z * s);
}

// Leaves out the root, so compare it with a squared limit: from (1, 2, 3) to (4, 6, 3) it gives 9
// + 16 + 0 = 25, where distanceVal gives 5.
inline float distanceSquare(QXVector3* self, float x, float y, float z)
{
    const float dx = x - self->x, dy = y - self->y, dz = z - self->z;
    return dx * dx + dy * dy + dz * dz;
}

inline float distanceVal(QXVector3* self, float x, float y, float z)
{
    return std::sqrt(distanceSquare(self, x, y, z));
}

inline float distance(QXVector3* self, QXVector3* v)
{
    // The 0 for a nil vector looks the same as the distance between equal points.
    return v ? distanceVal(self, v->x, v->y, v->z) : 0.0f;
}

inline QXVector3* addvec(QXVector3* self, QXVector3* v, QXVector3* out)
{
    return v ? self->addvec(*v, out) : nullptr;
}

inline QXVector3* mulvec(QXVector3* self, QXVector3* v, QXVector3* out)
{
    return v ? self->mulvec(*v, out) : nullptr;
}

inline QXVector3* mulval(QXVector3* self, float s, QXVector3* out)
{
    // Without out the product goes to the shared temporary. out may be self, since all three
    // products are computed before setVal stores any of them.
    QXVector3* r = out ? out : &QXVector3::sTemp;
    r->setVal(self->x * s, self->y * s, self->z * s);
    return r;
}

inline QXVector3* subtract(QXVector3* self, QXVector3* v, QXVector3* out)
{
    return v ? self->subtract(*v, out) : nullptr;
}

inline QXVector3* crossProduct(QXVector3* self, QXVector3* v, QXVector3* out)
{
    return v ? self->crossProduct(*v, out) : nullptr;
}

inline float dotProduct(QXVector3* self, QXVector3* v)
{
    return v ? self->dotProduct(*v) : 0.0f;
}

// Sums the absolute products, which is not the absolute value of the dot product: (1, -2, 3) and
// (4, 5, -6) give 4 + 10 + 18 = 32, while their dot product is -24.
inline float dotProductAbs(QXVector3* self, QXVector3* v)
{
    if (!v)
        return 0.0f;
    return std::fabs(self->x * v->x) + std::fabs(self->y * v->y) + std::fabs(self->z * v->z);
}

// Rectangles: points on the left and top edges are inside, on the right and
// bottom edges outside.

inline float left(QXRectangle* r)
{
    return r->x;
}

inline float top(QXRectangle* r)
{
    return r->y;
}

inline QXPoint topLeft(QXRectangle* r)
{
    return QXPoint(r->x, r->y);
}

inline QXPoint bottomRight(QXRectangle* r)
{
    // By the edge rule above, this corner itself lies outside the rectangle.
    return QXPoint(r->right(), r->bottom());
}

inline bool contains(QXRectangle* r, float px, float py)
{
    return r->x <= px && px < r->right() && r->y <= py && py < r->bottom();
}

inline bool containsPoint(QXRectangle* r, QXPoint p)
{
    return contains(r, p.x, p.y);
}

inline bool containsRect(QXRectangle* r, QXRectangle o)
{
    // The far edges are compared strictly, so a rectangle does not contain itself, nor one that
    // reaches its right or bottom edge.
    return r->x <= o.x && r->y <= o.y && o.right() < r->right() && o.bottom() < r->bottom();
}

inline void copyFrom(QXRectangle* r, QXRectangle o)
{
    *r = o;
}

inline bool equals(QXRectangle* r, QXRectangle o)
{
    // The empty flag takes no part: a rectangle marked empty equals a set one with the same four
    // numbers.
    return r->x == o.x && r->y == o.y && r->width == o.width && r->height == o.height;
}

// Grows the rectangle to take in the point; the far edges stay where they
// were when the near ones move. Counts the stored numbers even while the
// rectangle is marked empty.
inline void inflate(QXRectangle* r, float px, float py)
{
    if (r->x > px) {
        // The width has to grow before x moves, because it needs the old x. With x 10 and width
        // 20, a point at 4 gives width 26 and then x 4, so the right edge stays at 30.
        r->width += r->x - px;
        r->x = px;
    } else if (px > r->right()) {
        // The point ends up exactly on the right edge, which contains counts as outside.
        r->width = px - r->x;
    }
    if (r->y > py) {
        r->height += r->y - py;
        r->y = py;
    } else if (py > r->bottom()) {
        r->height = py - r->y;
    }
    r->empty = false;
}

inline void inflatePoint(QXRectangle* r, QXPoint p)
{
    inflate(r, p.x, p.y);
}

inline bool intersects(QXRectangle* r, QXRectangle o)
{
    // Strict on all sides: rectangles that only share an edge do not intersect, unlike the axis
    // boxes below.
    return o.right() > r->x && o.bottom() > r->y && r->right() > o.x && r->bottom() > o.y;
}

inline void offset(QXRectangle* r, float dx, float dy)
{
    r->x += dx;
    r->y += dy;
    r->empty = false;
}

inline void offsetPoint(QXRectangle* r, QXPoint p)
{
    offset(r, p.x, p.y);
}

// Colours. A packed colour argument is the number truncated and taken modulo
// 2^32 (-1 is 0xFFFFFFFF), as the byte array takes its unsigned arguments.

inline void setColorVal(QXColor* self, QXColor* c)
{
    if (c)
        *self = *c;
}

inline void setARGB(QXColor* self, double value)
{
    // The value arrives as a double because a float has only 24 bits of precision: 0xFFFFFFFF
    // would round up to 2^32 and wrap to 0.
    self->setARGB(toUint32(value));
}

inline void setRGB(QXColor* self, double value)
{
    self->setRGB(toUint32(value));
}

inline void addColor(QXColor* self, QXColor* c)
{
    // Alpha is added as well, and the sums are passed on without clamping here.
    if (c)
        self->setVal(self->r + c->r, self->g + c->g, self->b + c->b, self->a + c->a);
}

inline void mul(QXColor* self, float k)
{
    self->setVal(self->r * k, self->g * k, self->b * k, self->a * k);
}

inline unsigned int getAlpha(double value)
{
    return toUint32(value) >> 24;
}

inline unsigned int getRed(double value)
{
    // The shift binds tighter than the mask. For 0x80FF4020 the four getters give alpha 128, red
    // 255, green 64 and blue 32.
    return toUint32(value) >> 16 & 255u;
}

inline unsigned int getGreen(double value)
{
    return toUint32(value) >> 8 & 255u;
}

inline unsigned int getBlue(double value)
{
    return toUint32(value) & 255u;
}

// Matrices.

inline void concat(QXMatrix2D* self, QXMatrix2D* m)
{
    if (m)
        self->concat(*m);
}

inline void copyFrom(QXMatrix2D* self, QXMatrix2D* m)
{
    if (m)
        self->copyFrom(*m);
}

inline QXPoint* transformPoint(QXMatrix2D* self, QXPoint* p)
{
    return p ? self->transformPoint(p) : nullptr;
}

inline void append(QXMatrix3D* self, QXMatrix3D* m)
{
    if (m)
        self->append(*m);
}

inline void prepend(QXMatrix3D* self, QXMatrix3D* m)
{
    if (m)
        self->prepend(*m);
}

inline void copyFrom(QXMatrix3D* self, QXMatrix3D* m)
{
    if (m)
        self->copyFrom(*m);
}

inline QXVector3* transformVector(QXMatrix3D* self, QXVector3* v, QXVector3* out, bool project)
{
    return v ? self->transformVector(*v, out, project) : nullptr;
}

inline void interpolateTo(QXMatrix3D* self, QXMatrix3D* target, float percent)
{
    if (target)
        self->interpolateTo(*target, percent);
}

// Axis boxes. An empty box has no extent, centre or points.

// The flag alone: the coordinates keep their values.
inline void reset(QXAxisBox* box)
{
    box->empty = true;
}

inline void setValue(QXAxisBox* box, float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
{
    // The corners are passed on as given; swapped minimum and maximum values are not sorted here.
    box->setValue(QXVector3(minX, minY, minZ), QXVector3(maxX, maxY, maxZ));
}

inline float width(QXAxisBox* box)
{
    // The flag must be tested first, since reset leaves the old coordinates in place and they
    // would still yield a width.
    return box->empty ? 0.0f : box->maximum.x - box->minimum.x;
}

inline float height(QXAxisBox* box)
{
    return box->empty ? 0.0f : box->maximum.y - box->minimum.y;
}

inline float depth(QXAxisBox* box)
{
    return box->empty ? 0.0f : box->maximum.z - box->minimum.z;
}

inline QXVector3* getCenter(QXAxisBox* box)
{
    if (box->empty)
        return nullptr;
    const QXVector3& lo = box->minimum;
    const QXVector3& hi = box->maximum;
    QXAxisBox::sCenter.setVal((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    return &QXAxisBox::sCenter;
}

inline float getRadius(QXAxisBox* box)
{
    if (box->empty)
        return 0.0f;
    const QXVector3& lo = box->minimum;
    const QXVector3& hi = box->maximum;
    // Half the diagonal, the radius of the sphere through the corners: sides of 2, 4 and 4 give
    // the length of (1, 2, 2), which is 3.
    return QXVector3((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f).length();
}

inline void mergeBoundBox(QXAxisBox* box, QXBoundBox* other)
{
    if (other)
        box->mergeBoundBox(*other);
}

inline void mergeBox(QXAxisBox* box, QXAxisBox* other)
{
    if (other)
        box->mergeBox(*other);
}

inline void mergeVec(QXAxisBox* box, QXVector3* v)
{
    if (v)
        box->mergeVec(*v);
}

// Boxes that share only a face, an edge or a corner intersect.
inline bool intersectABox(QXAxisBox* a, QXAxisBox* b)
{
    if (!b || a->empty || b->empty)
        return false;
    // The boxes are apart as soon as one axis separates them, so six comparisons decide it.
    return !(b->minimum.x > a->maximum.x || b->minimum.y > a->maximum.y || b->minimum.z > a->maximum.z ||
             a->minimum.x > b->maximum.x || a->minimum.y > b->maximum.y || a->minimum.z > b->maximum.z);
}

inline bool intersectBall(QXAxisBox* box, QXVector3* centre, float radius)
{
    return centre && box->intersectBall(*centre, radius);
}

inline bool containPoint(QXAxisBox* box, QXVector3* p)
{
    if (!p || box->empty)
        return false;
    const QXVector3& lo = box->minimum;
    const QXVector3& hi = box->maximum;
    // Both ends are inclusive, so points on any face are inside, unlike the right and bottom edges
    // of a rectangle.
    return lo.x <= p->x && p->x <= hi.x && lo.y <= p->y && p->y <= hi.y && lo.z <= p->z && p->z <= hi.z;
}

// Bound boxes: centre and bounding sphere come from the opposite corners v1
// and v8 alone.

inline void setValue(QXBoundBox* box, QXVector3* p1, QXVector3* p2, QXVector3* p3, QXVector3* p4, QXVector3* p5,
                     QXVector3* p6, QXVector3* p7, QXVector3* p8)
{
    // All eight corners or none: a single nil leaves the box unchanged.
    if (p1 && p2 && p3 && p4 && p5 && p6 && p7 && p8)
        box->setValue(*p1, *p2, *p3, *p4, *p5, *p6, *p7, *p8);
}

inline void setBox(QXBoundBox* box, QXAxisBox* source)
{
    if (source)
        box->setBox(*source);
}

inline QXVector3* getCenter(QXBoundBox* box)
{
    QXBoundBox::sCenter.setVal((box->v1.x + box->v8.x) * 0.5f, (box->v1.y + box->v8.y) * 0.5f,
                               (box->v1.z + box->v8.z) * 0.5f);
    return &QXBoundBox::sCenter;
}

inline float getRadius(QXBoundBox* box)
{
    return QXVector3((box->v8.x - box->v1.x) * 0.5f, (box->v8.y - box->v1.y) * 0.5f, (box->v8.z - box->v1.z) * 0.5f)
        .length();
}

// Distance from the box's centre (left in the centre temporary) to centre.
inline float centreDistance(QXBoundBox* box, const QXVector3& centre)
{
    const QXVector3* c = getCenter(box);
    return QXVector3(centre.x - c->x, centre.y - c->y, centre.z - c->z).length();
}

inline bool containBall(QXBoundBox* box, QXVector3* centre, float radius)
{
    // True when the ball touches or overlaps the box's bounding sphere; it need not lie inside.
    // With a box radius of 3 and a ball radius of 2, a distance of 5 still counts.
    return centre && centreDistance(box, *centre) <= getRadius(box) + radius;
}

inline bool exceptBall(QXBoundBox* box, QXVector3* centre, float radius)
{
    // True when the bounding sphere is not wholly inside the ball. With a ball radius of 10 and a
    // box radius of 3, distance 7 gives false and 8 gives true; a ball smaller than the bounding
    // sphere always gives true.
    return centre && centreDistance(box, *centre) > radius - getRadius(box);
}

inline bool upperZPlane(QXBoundBox* box, float z)
{
    // Tests the lowest point of the bounding sphere, not the corners, so a box entirely above the
    // plane can still give false when its sphere dips below.
    return getCenter(box)->z - getRadius(box) >= z;
}

// Visits all eight corners because their order says nothing about which is smallest or largest on
// an axis. The member pointer selects the coordinate, so one loop serves the six functions below.
inline float cornerExtreme(QXBoundBox* box, float QXVector3::*axis, bool largest)
{
    float value = box->v1.*axis;
    for (int i = 1; i < 8; ++i) {
        const float v = box->corner(i).*axis;
        value = largest ? std::fmax(value, v) : std::fmin(value, v);
    }
    return value;
}

inline float minX(QXBoundBox* box)
{
    return cornerExtreme(box, &QXVector3::x, false);
}

inline float minY(QXBoundBox* box)
{
    return cornerExtreme(box, &QXVector3::y, false);
}

inline float minZ(QXBoundBox* box)
{
    return cornerExtreme(box, &QXVector3::z, false);
}

inline float maxX(QXBoundBox* box)
{
    return cornerExtreme(box, &QXVector3::x, true);
}

inline float maxY(QXBoundBox* box)
{
    return cornerExtreme(box, &QXVector3::y, true);
}

inline float maxZ(QXBoundBox* box)
{
    return cornerExtreme(box, &QXVector3::z, true);
}

inline void transformBox(QXBoundBox* box, QXAxisBox* source, QXMatrix3D* m)
{
    if (source && m)
        box->transformBox(*source, *m);
}

inline void transform(QXBoundBox* box, QXBoundBox* source, QXMatrix3D* m)
{
    if (source && m)
        box->transform(*source, *m);
}

inline bool intersectRayBall(QXBoundBox* box, QXVector3* orig, QXVector3* dir, QXVector3* result)
{
    if (!orig || !dir)
        return false;
    float t = 0.0f;
    // Without a result vector the engine gets a null distance slot. On a miss the function returns
    // before writing, so result keeps its old value.
    if (!box->intersectRayBall(*orig, *dir, result ? &t : nullptr))
        return false;
    // Only x receives the distance; y and z keep what the script had there.
    if (result)
        result->x = t;
    return true;
}

// A nil result slot: the test runs on a scratch slot and only the answer
// reaches the script.
inline QXVector4* resultSlot(QXVector4* result, QXVector4& scratch)
{
    // The scratch slot belongs to the caller's frame, so the returned pointer must not be kept
    // beyond that call.
    return result ? result : &scratch;
}

inline bool intersectRay(QXBoundBox* box, QXVector3* orig, QXVector3* dir, QXVector4* result)
{
    QXVector4 scratch;
    return orig && dir && box->intersectRay(*orig, *dir, resultSlot(result, scratch));
}

inline bool intersectRayNear(QXBoundBox* box, QXVector3* orig, QXVector3* dir, QXVector4* result)
{
    QXVector4 scratch;
    return orig && dir && box->intersectRayNear(*orig, *dir, resultSlot(result, scratch));
}

inline bool intersectRayPyra(QXBoundBox* box, QXVector3* orig, QXVector3* dir, QXVector4* result)
{
    QXVector4 scratch;
    return orig && dir && box->intersectRayPyra(*orig, *dir, resultSlot(result, scratch));
}

// Rays.

inline void reset(QXRay* ray, float ox, float oy, float oz, float dx, float dy, float dz)
{
    ray->orig.setVal(ox, oy, oz);
    ray->dir.setVal(dx, dy, dz);
    // Clears the result of an earlier test so that it is not taken for one of the new ray. The
    // direction is stored as given, without normalizing.
    ray->result.setVal(0.0f, 0.0f, 0.0f, 0.0f);
}

inline QXVector3* getPoint(QXRay* ray, float t, QXVector3* out)
{
    return ray->getPoint(t, out);
}

}  // namespace scriptapi
