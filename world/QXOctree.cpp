#include "world/QXOctree.h"

#include <cmath>

#include "core/QXLifetime.h"
#include "core/QXRay.h"
#include "core/QXVector4.h"
#include "display/QXRenderStateStack.h"
#include "model/QXObj3D.h"
#include "render/QXCamera.h"
#include "render/QXFrustum.h"
#include "render/QXPlane.h"
#include "render/QXRenderContext.h"

QX_DEFINE_TYPE(QXOctree, QXDisplayContainer)

const int QXOctree::kCells[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1},
                                    {1, 1, -1},   {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};

QXOctree::~QXOctree()
{
    // A node deleted on its own (a script's delete of a child it found)
    // leaves its tree's list first, or the tree would free it again.
    if (mOwner)
        mOwner->releaseNode(this);
    // Taken out of the member first, each node told it has no owner any
    // more. The nodes take themselves out of the child list as they go.
    std::vector<std::unique_ptr<QXOctree>> nodes;
    nodes.swap(mNodes);
    for (std::unique_ptr<QXOctree>& node : nodes)
        node->mOwner = nullptr;
    nodes.clear();
}

void QXOctree::detachForDelete()
{
    if (mOwner) {
        mOwner->releaseNode(this);
        autoDispose = true;
    }
    QXDisplayContainer::detachForDelete();
}

void QXOctree::releaseNode(QXOctree* node)
{
    for (auto it = mNodes.begin(); it != mNodes.end(); ++it) {
        if (it->get() == node) {
            it->release();
            mNodes.erase(it);
            node->mOwner = nullptr;
            return;
        }
    }
}

void QXOctree::removeChildAt(int index, bool disposeIt)
{
    // A node taken out of the tree is no longer the tree's to free: whoever
    // has it now (the dispose pool, a script, another container) does.
    if (auto* node = dynamic_cast<QXOctree*>(getChildAt(index))) {
        releaseNode(node);
        // The tree kept its nodes out of the dispose pool; one that leaves
        // it goes the way of any other container.
        node->autoDispose = true;
    }
    QXDisplayContainer::removeChildAt(index, disposeIt);
}

void QXOctree::removeChildren(bool disposeIt)
{
    // Out of the member first, each node told it has no owner any more, so
    // that nothing below reaches this tree's list while it changes.
    std::vector<std::unique_ptr<QXOctree>> nodes;
    nodes.swap(mNodes);
    for (std::unique_ptr<QXOctree>& node : nodes)
        node->mOwner = nullptr;
    QXDisplayContainer::removeChildren(disposeIt);
    mSplit = false;
    // A node still in another container (taken there by a listener of the
    // dispose) is that container's now. The rest let go of their objects
    // at once (a game refills the tree with them next) and are freed.
    for (std::unique_ptr<QXOctree>& node : nodes) {
        QXOctree* raw = node.release();
        if (raw->parent) {
            raw->autoDispose = true;
            continue;
        }
        raw->removeChildren(false);
        // One made inside the running script call cannot have engine work
        // below that call inside it: freed now, so a loop that clears and
        // refills a region holds one set of nodes, not one per turn.
        if (QXLifetime::madeInCall(raw))
            delete raw;
        else
            QXLifetime::free(raw);
    }
}

int QXOctree::nearestCell(const QXVector3& center, const QXVector3& offset, const QXVector3& p)
{
    int best = 0;
    float bestDistance = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const float dx = center.x + kCells[k][0] * offset.x - p.x;
        const float dy = center.y + kCells[k][1] * offset.y - p.y;
        const float dz = center.z + kCells[k][2] * offset.z - p.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (k == 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

int QXOctree::addChild(QXDisplayObject* child, int index)
{
    auto* object = dynamic_cast<QXObj3D*>(child);
    if (!object || !child->isTypeAs(&QXObj3D::sType))
        return -1;
    mAxisBox.mergeBoundBox(object->getBoundBox());
    mBoundBox.setBox(mAxisBox);
    if (mSplit)
        return addToChild(object) < 0 ? -1 : 0;
    const int position = QXDisplayContainer::addChild(child, index);
    if (numChildren() > 8 && mChildOffset.length() >= kMinOffset) {
        std::vector<QXDisplayObject*> former = children;
        // Through the container, which keeps its bookkeeping of the list
        // (names, levels) up.
        removeChildren(false);
        mSplit = true;
        for (QXDisplayObject* each : former) {
            // Out of this node's list first: a node one level down may
            // refuse it (too deep a tree), and then it must hold no link
            // back to a node that no longer counts it.
            each->parent = nullptr;
            addToChild(static_cast<QXObj3D*>(each));
        }
    }
    return position;
}

int QXOctree::addToChild(QXObj3D* child)
{
    if (!child)
        return -1;
    const QXBoundBox& bounds = child->getBoundBox();
    const QXVector3 m((bounds.v1.x + bounds.v8.x) * 0.5f, (bounds.v1.y + bounds.v8.y) * 0.5f,
                      (bounds.v1.z + bounds.v8.z) * 0.5f);
    const int k = nearestCell(mCenter, mChildOffset, m);
    for (QXDisplayObject* each : children) {
        auto* node = dynamic_cast<QXOctree*>(each);
        if (node && node->mOctant == k)
            return node->addChild(child, -1);
    }
    auto node = std::make_unique<QXOctree>();
    node->mChildOffset.setVal(mChildOffset.x * 0.5f, mChildOffset.y * 0.5f, mChildOffset.z * 0.5f);
    node->mCenter.setVal(mCenter.x + kCells[k][0] * mChildOffset.x, mCenter.y + kCells[k][1] * mChildOffset.y,
                         mCenter.z + kCells[k][2] * mChildOffset.z);
    node->mOctant = k;
    node->mOwner = this;
    // The node is this octree's (mNodes frees it): a dispose of the tree
    // empties it but must not hand it to the dispose pool as well.
    node->autoDispose = false;
    QXOctree* raw = node.get();
    mNodes.push_back(std::move(node));
    // Appended as any child is, not through this tree's own addChild, which
    // takes 3D objects only; refused only where the tree is as deep as a
    // tree may be.
    if (QXDisplayContainer::addChild(raw, -1) < 0) {
        raw->mOwner = nullptr;
        mNodes.pop_back();
        return -1;
    }
    return raw->addChild(child, -1);
}

namespace {

enum class Cull { kOutside, kPartly, kInside };

// The frustum's box test (outside when the box lies wholly on the positive
// side of a plane, within the same tolerance) that also tells when the box
// lies wholly on the negative side of every plane.
Cull classify(const QXFrustum& frustum, const QXAxisBox& box)
{
    if (box.empty)
        return Cull::kOutside;
    const float cx = (box.minimum.x + box.maximum.x) * 0.5f;
    const float cy = (box.minimum.y + box.maximum.y) * 0.5f;
    const float cz = (box.minimum.z + box.maximum.z) * 0.5f;
    const float hx = (box.maximum.x - box.minimum.x) * 0.5f;
    const float hy = (box.maximum.y - box.minimum.y) * 0.5f;
    const float hz = (box.maximum.z - box.minimum.z) * 0.5f;
    bool inside = true;
    for (const QXPlane& plane : frustum.planes) {
        const QXVector3& n = plane.normal;
        const float distance = n.x * cx + n.y * cy + n.z * cz + plane.d;
        const float extent = std::fabs(hx * n.x) + std::fabs(hy * n.y) + std::fabs(hz * n.z);
        if (distance > extent + QXPlane::kTolerance)
            return Cull::kOutside;
        if (distance >= -extent - QXPlane::kTolerance)
            inside = false;
    }
    return inside ? Cull::kInside : Cull::kPartly;
}

}  // namespace

template <typename Leaf, typename Object>
void QXOctree::walk(const QXFrustum& frustum, bool inside, int* boxTests, Leaf&& leaf, Object&& object) const
{
    if (!inside) {
        if (boxTests)
            ++*boxTests;
        const Cull cull = classify(frustum, mAxisBox);
        if (cull == Cull::kOutside)
            return;
        inside = cull == Cull::kInside;
    }
    if (!mSplit) {
        leaf(*this);
        return;
    }
    // A split node's children are its own nodes, which have no transform of
    // their own: they draw in this node's state, without a state per node.
    for (std::size_t i = 0; i < children.size(); ++i) {
        QXDisplayObject* child = children[i];
        if (!child->visible)
            continue;
        if (child->getType() == &QXOctree::sType && static_cast<QXOctree*>(child)->mOctant >= 0)
            static_cast<const QXOctree*>(child)->walk(frustum, inside, boxTests, leaf, object);
        else
            object(child);
    }
}

void QXOctree::render(QXRenderStateStack* stack)
{
    if (mDrawing)
        return;
    mDrawing = true;
    QXWeakRef<QXOctree> self(this);
    walk(
        QXRenderContext::sCamera.frustum, false, nullptr,
        [stack](const QXOctree& node) { const_cast<QXOctree&>(node).QXDisplayContainer::render(stack); },
        [stack](QXDisplayObject* child) {
            child->prepareRender();
            stack->push(child);
            child->render(stack);
            stack->pop();
        });
    // A tree deleted during its draw keeps its memory until the next flush,
    // and is never drawn again.
    if (self)
        mDrawing = false;
}

int QXOctree::countVisible(const QXFrustum& frustum, int* boxTests) const
{
    int count = 0;
    walk(
        frustum, false, boxTests,
        [&count](const QXOctree& node) {
            for (const QXDisplayObject* child : node.children)
                count += child->visible ? 1 : 0;
        },
        [&count](QXDisplayObject*) { ++count; });
    return count;
}

bool QXOctree::intersectRay(const QXRay& ray, QXVector4& result)
{
    if (!visible || !touchable)
        return false;
    return mBoundBox.intersectRay(ray.orig, ray.dir, &result);
}
