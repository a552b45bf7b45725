#include "world/QXOctree.h"

#include "core/QXRay.h"
#include "core/QXVector4.h"
#include "display/QXRenderStateStack.h"
#include "model/QXObj3D.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"

QX_DEFINE_TYPE(QXOctree, QXDisplayContainer)

const int QXOctree::kCells[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1},
                                    {1, 1, -1},   {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};

QXOctree::~QXOctree()
{
    // The nodes take themselves out of the child list as they go.
    mNodes.clear();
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
    if (mSplit) {
        addToChild(object);
        return 0;
    }
    const int position = QXDisplayContainer::addChild(child, index);
    if (numChildren() > 8 && mChildOffset.length() >= kMinOffset) {
        std::vector<QXDisplayObject*> former = children;
        children.clear();
        mSplit = true;
        for (QXDisplayObject* each : former)
            addToChild(static_cast<QXObj3D*>(each));
    }
    return position;
}

void QXOctree::addToChild(QXObj3D* child)
{
    if (!child)
        return;
    const QXBoundBox& bounds = child->getBoundBox();
    const QXVector3 m((bounds.v1.x + bounds.v8.x) * 0.5f, (bounds.v1.y + bounds.v8.y) * 0.5f,
                      (bounds.v1.z + bounds.v8.z) * 0.5f);
    const int k = nearestCell(mCenter, mChildOffset, m);
    for (QXDisplayObject* each : children) {
        auto* node = dynamic_cast<QXOctree*>(each);
        if (node && node->mOctant == k) {
            node->addChild(child, -1);
            return;
        }
    }
    auto node = std::make_unique<QXOctree>();
    node->mChildOffset.setVal(mChildOffset.x * 0.5f, mChildOffset.y * 0.5f, mChildOffset.z * 0.5f);
    node->mCenter.setVal(mCenter.x + kCells[k][0] * mChildOffset.x, mCenter.y + kCells[k][1] * mChildOffset.y,
                         mCenter.z + kCells[k][2] * mChildOffset.z);
    node->mOctant = k;
    QXOctree* raw = node.get();
    mNodes.push_back(std::move(node));
    // Appended the way the container does: parent link and sort flag.
    children.push_back(raw);
    raw->parent = this;
    if (raw->zOrder != 0)
        childrenNeedSort = true;
    raw->addChild(child, -1);
}

void QXOctree::render(QXRenderStateStack* stack)
{
    if (!QXRenderContext::sCamera.frustum.intersectABox(mAxisBox))
        return;
    if (!mSplit) {
        QXDisplayContainer::render(stack);
        return;
    }
    // The nodes made here have no transform of their own: they draw in this
    // node's state, without a state of their own per node.
    for (std::size_t i = 0; i < children.size(); ++i) {
        QXDisplayObject* child = children[i];
        if (!child->visible)
            continue;
        auto* node = dynamic_cast<QXOctree*>(child);
        if (node && node->mOctant >= 0) {
            node->render(stack);
        } else {
            child->prepareRender();
            stack->push(child);
            child->render(stack);
            stack->pop();
        }
    }
}

bool QXOctree::intersectRay(const QXRay& ray, QXVector4& result)
{
    if (!visible || !touchable)
        return false;
    return mBoundBox.intersectRay(ray.orig, ray.dir, &result);
}
