#include "world/QXSceneTree.h"

#include <cmath>

#include "core/QXRay.h"
#include "core/QXUtils.h"
#include "core/QXVector4.h"
#include "render/QXPlane.h"
#include "world/QXOctree.h"

namespace {

constexpr float kMinOffset = 0.001f;

QXVector3 cross(const QXVector3& a, const QXVector3& b)
{
    return QXVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace

QXSceneTree::~QXSceneTree()
{
    for (QXVector3* v : mVertices)
        delete v;
    for (QXSceneTree* child : mChildren)
        delete child;
}

void QXSceneTree::addTriangle(QXVector3* p, QXVector3* q, QXVector3* r)
{
    if (!p || !q || !r) {
        // Ownership was handed over: nothing may leak on a refused call.
        delete p;
        delete q;
        delete r;
        return;
    }
    if (mAxisBox.empty)
        mAxisBox.setValue(*p, *p);
    else
        mAxisBox.mergeVec(*p);
    mAxisBox.mergeVec(*q);
    mAxisBox.mergeVec(*r);
    mBoundBox.setBox(mAxisBox);
    if (mSplit) {
        addToChild(p, q, r);
        return;
    }
    mVertices.push_back(p);
    mVertices.push_back(q);
    mVertices.push_back(r);
    if (mVertices.size() > 8 && mChildOffset.length() >= kMinOffset) {
        std::vector<QXVector3*> former;
        former.swap(mVertices);
        mSplit = true;
        for (std::size_t i = 0; i + 2 < former.size(); i += 3)
            addToChild(former[i], former[i + 1], former[i + 2]);
    }
}

void QXSceneTree::addToChild(QXVector3* p, QXVector3* q, QXVector3* r)
{
    const QXVector3 m((p->x + q->x + r->x) / 3.0f, (p->y + q->y + r->y) / 3.0f, (p->z + q->z + r->z) / 3.0f);
    const int k = QXOctree::nearestCell(mCenter, mChildOffset, m);
    QXSceneTree* target = nullptr;
    for (QXSceneTree* child : mChildren) {
        if (child->mOctant == k) {
            target = child;
            break;
        }
    }
    if (!target) {
        target = new QXSceneTree();
        target->mChildOffset.setVal(mChildOffset.x * 0.5f, mChildOffset.y * 0.5f, mChildOffset.z * 0.5f);
        target->mCenter.setVal(mCenter.x + QXOctree::kCells[k][0] * mChildOffset.x,
                               mCenter.y + QXOctree::kCells[k][1] * mChildOffset.y,
                               mCenter.z + QXOctree::kCells[k][2] * mChildOffset.z);
        target->mOctant = k;
        mChildren.push_back(target);
    }
    target->addTriangle(p, q, r);
}

bool QXSceneTree::intersectRay(const QXRay& ray, QXVector4& result, QXPlane* plane)
{
    if (!mBoundBox.intersectRay(ray.orig, ray.dir, &result))
        return false;
    if (mSplit) {
        bool hit = false;
        for (QXSceneTree* child : mChildren) {
            if (child->intersectRay(ray, result, plane))
                hit = true;
        }
        return hit;
    }
    bool hit = false;
    QXVector4 out;
    for (std::size_t i = 0; i + 2 < mVertices.size(); i += 3) {
        const QXVector3& p = *mVertices[i];
        const QXVector3& q = *mVertices[i + 1];
        const QXVector3& r = *mVertices[i + 2];
        if (!QXUtils::intersectTriangle(ray.orig, ray.dir, p, q, r, &out))
            continue;
        result.x = out.x;
        result.y = out.y;
        result.z = out.z;
        const float t = out.x;
        if (!(t > 0.0f && (result.w == 0.0f || t < result.w)))
            continue;
        if (plane) {
            const QXVector3 e1(q.x - p.x, q.y - p.y, q.z - p.z);
            const QXVector3 e2(r.x - p.x, r.y - p.y, r.z - p.z);
            QXVector3 n = cross(e1, e2);
            float d = -(n.x * p.x + n.y * p.y + n.z * p.z);
            const float len = n.length();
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
