#pragma once

#include "bindings/BindingSupport.h"
#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXMatrix3D.h"
#include "core/QXVector3.h"
#include "render/QXFrustum.h"
#include "render/QXPlane.h"

// Free functions bound as members of planes and frustums; named as the
// script sees them so that their error texts name the script function.
// An object argument passed as nil passes the argument test but is no
// operand: the operation does nothing and answers nil, false or 0 (the out
// vector of getIntersectPoint is the one argument where nil means something:
// the shared intersection temporary).
namespace scriptapi {

inline void setVal(QXPlane* plane, QXVector3* normal, QXVector3* point)
{
    if (normal && point)
        plane->setVal(*normal, *point);
}

inline void build(QXPlane* plane, QXVector3* p1, QXVector3* p2, QXVector3* p3)
{
    if (p1 && p2 && p3)
        plane->build(*p1, *p2, *p3);
}

inline QXVector3* getIntersectPoint(QXPlane* plane, QXVector3* a, QXVector3* b, QXVector3* out)
{
    return a && b ? plane->getIntersectPoint(*a, *b, out) : nullptr;
}

inline float getDistance(QXPlane* plane, QXVector3* p)
{
    return p ? plane->getDistance(*p) : 0.0f;
}

inline int getSide(QXPlane* plane, QXVector3* p)
{
    return p ? plane->getSide(*p) : QXPlane::NONE_SIDE;
}

inline int getSideBox(QXPlane* plane, QXVector3* centre, QXVector3* halfSize)
{
    return centre && halfSize ? plane->getSideBox(*centre, *halfSize) : QXPlane::NONE_SIDE;
}

inline int getSideBall(QXPlane* plane, QXVector3* centre, float radius)
{
    return centre ? plane->getSideBall(*centre, radius) : QXPlane::NONE_SIDE;
}

inline bool containPoint(QXPlane* plane, QXVector3* p)
{
    return p && plane->containPoint(*p);
}

inline void build(QXFrustum* frustum, QXMatrix3D* m, float nearScale, float farScale)
{
    if (m)
        frustum->build(*m, nearScale, farScale);
}

inline void buildWithBox(QXFrustum* frustum, QXBoundBox* box)
{
    if (box)
        frustum->buildWithBox(*box);
}

inline bool intersectBall(QXFrustum* frustum, QXVector3* centre, float radius)
{
    return centre && frustum->intersectBall(*centre, radius);
}

inline bool intersectBBox(QXFrustum* frustum, QXBoundBox* box)
{
    return box && frustum->intersectBBox(*box);
}

inline bool intersectABox(QXFrustum* frustum, QXAxisBox* box)
{
    return box && frustum->intersectABox(*box);
}

inline bool intersectVec(QXFrustum* frustum, QXVector3* p)
{
    return p && frustum->intersectVec(*p);
}

}  // namespace scriptapi
