#pragma once

#include <memory>
#include <vector>

#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXVector3.h"
#include "display/QXDisplayContainer.h"

class QXObj3D;
struct QXFrustum;
struct QXRay;
struct QXVector4;

// A container of 3D objects that culls whole groups against the scene
// camera. A plain container up to 8 children; the 9th turns it into the
// root of an octree whose nodes are made on demand, each a plain container
// until it splits in turn. Boxes only grow.
class QXOctree : public QXDisplayContainer {
    QX_DECLARE_TYPE(QXOctree)
public:
    // Below this offset length a node stays a plain container: children
    // whose centres coincide would otherwise be handed down for ever.
    static constexpr float kMinOffset = 0.001f;

    QXOctree() = default;
    ~QXOctree() override;
    // A node deleted while the engine may be inside it is only marked dead
    // until the next flush: it leaves the tree that made it at once, so the
    // tree cannot free it a second time meanwhile.
    void detachForDelete() override;

    // Draws the subtree only when its box meets the scene camera's frustum.
    // A node wholly inside the frustum draws its subtree without testing
    // the boxes below it: they lie inside its own. Never inside its own draw
    // (a listener of a child drawing the tree into a render texture): the
    // inner draw is skipped.
    void render(QXRenderStateStack* stack) override;
    // The objects render would draw for the frustum, counted without drawing
    // them; boxTests, when given, adds the node boxes tested on the way.
    int countVisible(const QXFrustum& frustum, int* boxTests = nullptr) const;
    // 3D objects only; anything else is not added (-1).
    int addChild(QXDisplayObject* child, int index = -1) override;
    // A node of this tree that is taken out is no longer freed with it.
    void removeChildAt(int index, bool disposeIt = false) override;
    // Every child out, and the nodes this tree made freed: the tree is a
    // plain container again, and a refill makes its nodes anew.
    void removeChildren(bool disposeIt = false) override;
    // False unless visible and touchable; else the ray against the box.
    virtual bool intersectRay(const QXRay& ray, QXVector4& result);

    void setCenter(const QXVector3& center) { mCenter = center; }
    void setChildOffset(const QXVector3& offset) { mChildOffset = offset; }
    const QXVector3& getCenter() const { return mCenter; }
    const QXVector3& getChildOffset() const { return mChildOffset; }
    int getOctant() const { return mOctant; }
    bool isSplit() const { return mSplit; }
    const QXAxisBox& getOctreeBox() const { return mAxisBox; }
    const QXBoundBox& getOctreeBounds() const { return mBoundBox; }

    // The cell k whose corner is nearest p; equal distances take the lower k.
    static int nearestCell(const QXVector3& center, const QXVector3& offset, const QXVector3& p);
    // Cell k's offset signs, per axis.
    static const int kCells[8][3];

private:
    // The child node's addChild answer: below 0 when it refused.
    int addToChild(QXObj3D* child);
    // Lets go of one of the nodes this one made, without freeing it.
    void releaseNode(QXOctree* node);
    // The culling walk shared by render and countVisible: leaf(node) for each
    // plain node that may be seen, object(child) for a child of a split node
    // that is not one of its nodes.
    template <typename Leaf, typename Object>
    void walk(const QXFrustum& frustum, bool inside, int* boxTests, Leaf&& leaf, Object&& object) const;

    QXVector3 mChildOffset;
    QXVector3 mCenter;
    int mOctant = -1;
    bool mSplit = false;
    bool mDrawing = false;
    QXBoundBox mBoundBox;
    QXAxisBox mAxisBox;
    // The nodes this one made; they are also its display children while
    // nobody takes them out.
    std::vector<std::unique_ptr<QXOctree>> mNodes;
    // The tree whose mNodes holds this node (null for a root, or once it let
    // go): a node may have left its parent (removeChildren, a container it
    // was added to) and still be that tree's to free.
    QXOctree* mOwner = nullptr;
};
