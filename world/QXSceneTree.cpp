/*
 * Keeps collision triangles in a tree of boxes that splits as it fills, and finds the nearest one
 * a ray meets. Both ways of adding first ask whether the triangle limit allows it, then send each
 * triangle down from the root; a leaf that grows too full hands its triangles to children chosen
 * by centroid. A node's box grows around whole triangles as they pass, so it may reach beyond the
 * node's cell, and the ray search relies on that to skip branches. The search shares one result
 * through the recursion, whose w holds the nearest distance so far.
 */
#include "world/QXSceneTree.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/QXBoundBox.h"
#include "core/QXRay.h"
#include "core/QXUtils.h"
#include "core/QXVector4.h"
#include "render/QXPlane.h"
#include "world/QXOctree.h"

namespace {

// Nodes whose child offset is shorter than this no longer split. Triangles with the same centroid
// land in the same child each time, so without a floor they would split forever.
constexpr float kMinOffset = 0.001f;

QXVector3 cross(const QXVector3& a, const QXVector3& b)
{
    return QXVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace

QXSceneTree::Node::~Node()
{
    // Each node owns its children, so deleting them here frees the whole branch recursively.
    for (Node* child : mChildren)
        delete child;
}

void QXSceneTree::addTriangle(QXVector3* p, QXVector3* q, QXVector3* r)
{
    // Ownership was handed over: nothing may leak on a refused call.
    std::unique_ptr<QXVector3> a(p), b(q), c(r);
    // Null corners are tested first, so such a call neither counts against the limit nor marks the
    // tree as having refused something.
    if (!p || !q || !r || !admits(1, "a triangle"))
        return;
    ++mTriangleCount;
    insert(mRoot, mCenter, mChildOffset, *p, *q, *r);
}

bool QXSceneTree::admits(std::size_t count, const std::string& what)
{
    // Both add methods raise the count only after this test, so the unsigned difference does not
    // wrap. With a limit of 100 and 98 held, 2 more are admitted and 3 are refused.
    if (count <= static_cast<std::size_t>(mMaxTriangles - mTriangleCount))
        return true;
    // The message is printed for the first refusal only, until mRefused is cleared.
    if (!mRefused) {
        std::printf(
            "SCENE_TREE: %s: %zu triangles would pass the %zu the picking tree holds (%zu in it); "
            "left out of picking\n",
            what.c_str(), count, static_cast<std::size_t>(mMaxTriangles), static_cast<std::size_t>(mTriangleCount));
        std::fflush(stdout);
    }
    mRefused = true;
    return false;
}

bool QXSceneTree::addTriangles(const std::vector<QXVector3>& corners, const std::string& what)
{
    // Corners left over after the last full triple are ignored: 7 corners make 2 triangles. The
    // batch is admitted or refused as a whole, so a mesh is never partly pickable.
    const std::size_t count = corners.size() / 3;
    if (!admits(count, what))
        return false;
    mTriangleCount += static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count * 3; i += 3)
        insert(mRoot, mCenter, mChildOffset, corners[i], corners[i + 1], corners[i + 2]);
    return true;
}

void QXSceneTree::insert(Node& node, const QXVector3& center, const QXVector3& offset, const QXVector3& p,
                         const QXVector3& q, const QXVector3& r)
{
    if (node.mAxisBox.empty)
        node.mAxisBox.setValue(p, p);
    else
        node.mAxisBox.mergeVec(p);
    node.mAxisBox.mergeVec(q);
    node.mAxisBox.mergeVec(r);
    if (node.mSplit) {
        addToChild(node, center, offset, p, q, r);
        return;
    }
    node.mVertices.insert(node.mVertices.end(), {p, q, r});
    // Each triangle adds 3 corners, so a leaf holds two (6) and splits on the third (9). At the
    // smallest size it just keeps growing. An offset of length 1 falls to about 0.00098 after ten
    // halvings, which ends the splitting.
    if (node.mVertices.size() > 8 && offset.length() >= kMinOffset) {
        std::vector<QXVector3> former;
        former.swap(node.mVertices);
        node.mSplit = true;
        for (std::size_t i = 0; i + 2 < former.size(); i += 3)
            addToChild(node, center, offset, former[i], former[i + 1], former[i + 2]);
    }
}

void QXSceneTree::addToChild(Node& node, const QXVector3& center, const QXVector3& offset, const QXVector3& p,
                             const QXVector3& q, const QXVector3& r)
{
    // The centroid puts a triangle in exactly one child, even when it spans several cells, so no
    // triangle is stored or tested twice.
    const QXVector3 m((p.x + q.x + r.x) / 3.0f, (p.y + q.y + r.y) / 3.0f, (p.z + q.z + r.z) / 3.0f);
    const int k = QXOctree::nearestCell(center, offset, m);
    Node* target = nullptr;
    for (Node* child : node.mChildren) {
        if (child->mOctant == k) {
            target = child;
            break;
        }
    }
    if (!target) {
        target = new Node();
        target->mOctant = static_cast<int8_t>(k);
        node.mChildren.push_back(target);
    }
    // The child's cell is worked out on the way down and not stored. With center.x 0 and offset.x
    // 4, a cell entry of 1 would put the child at 4 and give it an offset of 2.
    const QXVector3 childCenter(center.x + QXOctree::kCells[k][0] * offset.x,
                                center.y + QXOctree::kCells[k][1] * offset.y,
                                center.z + QXOctree::kCells[k][2] * offset.z);
    const QXVector3 childOffset(offset.x * 0.5f, offset.y * 0.5f, offset.z * 0.5f);
    insert(*target, childCenter, childOffset, p, q, r);
}

bool QXSceneTree::intersectRay(const QXRay& ray, QXVector4& result, QXPlane* plane) const
{
    return intersect(mRoot, ray, result, plane);
}

bool QXSceneTree::intersect(const Node& node, const QXRay& ray, QXVector4& result, QXPlane* plane)
{
    QXBoundBox box;
    box.setBox(node.mAxisBox);
    if (!box.intersectRay(ray.orig, ray.dir, &result))
        return false;
    if (node.mSplit) {
        bool hit = false;
        // Children are in order of creation, not of distance, so the search goes on after a hit: a
        // later child may hold a nearer one.
        for (const Node* child : node.mChildren) {
            if (intersect(*child, ray, result, plane))
                hit = true;
        }
        return hit;
    }
    bool hit = false;
    QXVector4 out;
    const std::vector<QXVector3>& vertices = node.mVertices;
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const QXVector3& p = vertices[i];
        const QXVector3& q = vertices[i + 1];
        const QXVector3& r = vertices[i + 2];
        if (!QXUtils::intersectTriangle(ray.orig, ray.dir, p, q, r, &out))
            continue;
        result.x = out.x;
        result.y = out.y;
        result.z = out.z;
        const float t = out.x;
        // A w of 0 means nothing hit yet, so the caller's starting w matters: a positive one acts
        // as a distance limit. Hits at 7, 3 and 5 in turn accept 7, then 3, refuse 5 and leave w
        // at 3.
        if (!(t > 0.0f && (result.w == 0.0f || t < result.w)))
            continue;
        if (plane) {
            const QXVector3 e1(q.x - p.x, q.y - p.y, q.z - p.z);
            const QXVector3 e2(r.x - p.x, r.y - p.y, r.z - p.z);
            QXVector3 n = cross(e1, e2);
            float d = -(n.x * p.x + n.y * p.y + n.z * p.z);
            const float len = n.length();
            // Normal and d are divided by the same length, so the plane stays the same; a triangle
            // without area has length 0 and skips the division. For p (0,2,0), q (0,2,2), r
            // (1,2,0) the cross product (0,2,0) and d -4 become (0,1,0) and -2.
            if (len > 0.0f) {
                n.setVal(n.x / len, n.y / len, n.z / len);
                d /= len;
            }
            plane->normal = n;
            plane->d = d;
        }
        result.w = t;
        hit = true;
    }
    return hit;
}
