#pragma once

class QXDisplayContainer;
class QXObj3D;
class QXObjectVector;
class QXTypeVector;
struct QXRay;
struct QXVector4;

// Picking of 3D objects in a display tree by a ray: children from the
// topmost drawn to the bottom, octrees pruned by their own box, each object
// before its subtree.
class QXRayPicker {
public:
    // Without results: the first object hit, or null. With results: every
    // object hit is appended and the answer is null. include limits the
    // candidates to those types (and their descendants); exclude skips the
    // test of objects of those types, not their subtrees.
    static QXObj3D* intersectRay(QXDisplayContainer* root, const QXRay* ray, QXVector4* hit,
                                 const QXTypeVector* exclude, const QXTypeVector* include, QXObjectVector* results);
};
