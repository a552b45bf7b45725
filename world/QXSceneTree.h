#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/QXAxisBox.h"
#include "core/QXVector3.h"

struct QXPlane;
struct QXRay;
struct QXVector4;

// The picking structure of a scene: an octree of world-space triangles.
// Leaves hold up to two triangles while their cell is large enough; nothing
// is ever removed.
//
// Triangles are kept by value, three corners a triangle in the leaf. A cell
// keeps only its box, its triangles or children and its place in its parent:
// its centre and child offset follow from the root's as an insertion goes
// down, and its box is made into corners only while a ray visits it. So the
// tree costs about kBytesPerTriangle a triangle. Every record of a scene adds
// its mesh's collision triangles, so the total is records times triangles
// (250 records of one mesh of 100,000 took gigabytes): it is bounded by
// kMaxTriangles, checked before anything is added.
class QXSceneTree {
public:
    static constexpr std::size_t kMaxTriangles = 500000;
    // The live heap a triangle takes (its corners, its share of the cells
    // and child lists), measured on meshes from 2 to 100,000 triangles.
    static constexpr std::size_t kBytesPerTriangle = 200;

    // A cell of the tree: a leaf holds triangles, a split cell children.
    class Node {
    public:
        Node() = default;
        ~Node();
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        int getOctant() const { return mOctant; }
        bool isSplit() const { return mSplit; }
        const QXAxisBox& getAxisBox() const { return mAxisBox; }
        // A leaf's triangles, three corners each.
        const std::vector<QXVector3>& getVertices() const { return mVertices; }
        // In order of creation; owned.
        const std::vector<Node*>& getChildren() const { return mChildren; }

    private:
        friend class QXSceneTree;

        std::vector<QXVector3> mVertices;
        std::vector<Node*> mChildren;
        QXAxisBox mAxisBox;
        int8_t mOctant = -1;
        bool mSplit = false;
    };

    // A scene's tree holds at most kMaxTriangles; a smaller bound serves
    // where fewer are wanted.
    explicit QXSceneTree(std::size_t maxTriangles = kMaxTriangles)
        : mMaxTriangles(static_cast<std::uint32_t>(std::min(maxTriangles, kMaxTriangles)))
    {
    }
    virtual ~QXSceneTree() = default;
    QXSceneTree(const QXSceneTree&) = delete;
    QXSceneTree& operator=(const QXSceneTree&) = delete;

    // Takes ownership of the three vectors (their values are kept). A
    // triangle past the bound is dropped.
    void addTriangle(QXVector3* p, QXVector3* q, QXVector3* r);
    // Whether count more triangles stay within the bound; the first time
    // they would not, one line naming what is printed.
    bool admits(std::size_t count, const std::string& what);
    // Adds corners.size() / 3 triangles, all or none: false, and nothing
    // added, when they would pass the bound.
    bool addTriangles(const std::vector<QXVector3>& corners, const std::string& what);
    std::size_t triangleCount() const { return mTriangleCount; }

    // result.w carries the nearest distance found so far (the caller sets it
    // to 0); plane, when given, receives the nearest hit triangle's plane.
    bool intersectRay(const QXRay& ray, QXVector4& result, QXPlane* plane = nullptr) const;

    void setCenter(const QXVector3& center) { mCenter = center; }
    void setChildOffset(const QXVector3& offset) { mChildOffset = offset; }
    const QXVector3& getCenter() const { return mCenter; }
    const QXVector3& getChildOffset() const { return mChildOffset; }
    // The root cell.
    const Node& root() const { return mRoot; }
    bool isSplit() const { return mRoot.isSplit(); }
    const QXAxisBox& getAxisBox() const { return mRoot.getAxisBox(); }
    const std::vector<QXVector3>& getVertices() const { return mRoot.getVertices(); }
    const std::vector<Node*>& getChildren() const { return mRoot.getChildren(); }

private:
    static void insert(Node& node, const QXVector3& center, const QXVector3& offset, const QXVector3& p,
                       const QXVector3& q, const QXVector3& r);
    static void addToChild(Node& node, const QXVector3& center, const QXVector3& offset, const QXVector3& p,
                           const QXVector3& q, const QXVector3& r);
    static bool intersect(const Node& node, const QXRay& ray, QXVector4& result, QXPlane* plane);

    Node mRoot;
    QXVector3 mChildOffset;
    QXVector3 mCenter;
    std::uint32_t mTriangleCount = 0;
    std::uint32_t mMaxTriangles;
    bool mRefused = false;
};
