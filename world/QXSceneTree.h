#pragma once

#include <memory>
#include <vector>

#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXVector3.h"

struct QXPlane;
struct QXRay;
struct QXVector4;

// The picking structure of a scene: an octree of world-space triangles.
// Leaves hold up to two triangles while their cell is large enough; nothing
// is ever removed.
class QXSceneTree {
public:
    QXSceneTree() = default;
    virtual ~QXSceneTree();
    QXSceneTree(const QXSceneTree&) = delete;
    QXSceneTree& operator=(const QXSceneTree&) = delete;

    // Takes ownership of the three vectors.
    void addTriangle(QXVector3* p, QXVector3* q, QXVector3* r);
    // result.w carries the nearest distance found so far (the caller sets it
    // to 0); plane, when given, receives the nearest hit triangle's plane.
    bool intersectRay(const QXRay& ray, QXVector4& result, QXPlane* plane = nullptr);

    void setCenter(const QXVector3& center) { mCenter = center; }
    void setChildOffset(const QXVector3& offset) { mChildOffset = offset; }
    const QXVector3& getCenter() const { return mCenter; }
    int getOctant() const { return mOctant; }
    bool isSplit() const { return mSplit; }
    const QXAxisBox& getAxisBox() const { return mAxisBox; }
    // A leaf's triangles, three vertices each.
    const std::vector<QXVector3*>& getVertices() const { return mVertices; }
    const std::vector<QXSceneTree*>& getChildren() const { return mChildren; }

private:
    void addToChild(QXVector3* p, QXVector3* q, QXVector3* r);

    QXVector3 mChildOffset;
    QXVector3 mCenter;
    int mOctant = -1;
    bool mSplit = false;
    QXBoundBox mBoundBox;
    QXAxisBox mAxisBox;
    std::vector<QXVector3*> mVertices;
    std::vector<QXSceneTree*> mChildren;
};
