#pragma once

class QXDisplayContainer;
class QXObj3D;
class QXObjectVector;
class QXTypeVector;
struct QXRay;
struct QXVector4;

// Picking the 3D objects of a display tree with a world ray: the script
// face's QXUtils.intersectRay. Objects are tried topmost first (a container's
// last child before its first, a child's own children before the child);
// an invisible object hides its whole subtree, an untouchable one only
// itself.
class QXRayPick {
public:
    // The first object hit, its hit (distance, u, v) in hit; null when none
    // is. skipTypes leaves out objects of those classes (or derived ones),
    // onlyTypes admits only such objects; either may be null. With results,
    // every object hit is appended there in the same order and the answer is
    // null. A null container, ray or hit picks nothing.
    static QXObj3D* intersectRay(QXDisplayContainer* container, const QXRay* ray, QXVector4* hit,
                                 const QXTypeVector* skipTypes = nullptr, const QXTypeVector* onlyTypes = nullptr,
                                 QXObjectVector* results = nullptr);
};
