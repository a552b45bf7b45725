#pragma once

#include <string>
#include <vector>

#include "display/QXDisplayObject.h"

// A display object with an ordered list of children, drawn in ascending
// zOrder. The list holds plain pointers: it neither counts nor owns them.
class QXDisplayContainer : public QXDisplayObject {
    QX_DECLARE_TYPE(QXDisplayContainer)
public:
    QXDisplayContainer() = default;
    // Detaches the children (they are not deleted).
    ~QXDisplayContainer() override;

    // Disposes every child (they stay listed), then itself. A dispose that
    // reaches this container again while it goes over its children does
    // nothing there (see mDisposingChildren).
    void dispose() override;
    // Sorts when an order change is pending, then walks the visible children.
    void render(QXRenderStateStack* stack) override;

    // The most levels a display tree may have, from its root to its deepest
    // leaf: drawing, hit tests and disposal walk it recursively, and a tree
    // a script nests deeper would overflow the stack.
    static constexpr int kMostLevels = 1000;

    // Index -1 appends; 0 to numChildren() inserts before that position.
    // Returns the child's position, or -1 when refused: a null child, an
    // index outside that range, a child that is this container or one of
    // its ancestors, the objects that draw it as their part counted among
    // them (a cycle would make every walk endless), or a child whose
    // levels under this container's would pass kMostLevels.
    virtual int addChild(QXDisplayObject* child, int index = -1);
    virtual void removeChild(QXDisplayObject* child, bool disposeIt = false);
    // Index -1 means the last child; any other index outside the list does nothing.
    virtual void removeChildAt(int index, bool disposeIt = false);

    int findChildIndex(const QXDisplayObject* child) const;
    QXDisplayObject* getChild(const std::string& childName) const;
    QXDisplayObject* getChildAt(int index) const;
    int numChildren() const { return static_cast<int>(children.size()); }
    void removeChildren(bool disposeIt = false);

    // A child being deleted takes itself out, so the list never holds a
    // dangling pointer.
    void forgetChild(QXDisplayObject* child);

    std::vector<QXDisplayObject*> children;
    bool childrenNeedSort = false;

protected:
    void sortChildren();

private:
    // The state stack the children are being drawn on: a container reached
    // again on that same stack inside its own draw (the stage put under a
    // skin its component draws) draws no children there, rather than
    // recursing until the call stack runs out. A draw into another target
    // (a map, a render texture) has a stack of its own and draws them.
    const QXRenderStateStack* mDrawingOn = nullptr;
    // True while dispose goes over the children. A part an object owns
    // outside its children (a story's UI layer, a component's title) may
    // have the tree that object is in among its own children: disposing
    // the part disposes the tree, the tree the owner, the owner the part
    // again, until the call stack runs out. The walk that meets itself
    // again ends the cycle; the outer walk finishes what is left.
    bool mDisposingChildren = false;

    // What node is drawn under: its parent, else the display object holding it
    // as a part of its own (a component's background).
    static QXDisplayObject* drawnUnder(QXDisplayObject* node);
    // The levels of child's subtree (1 for a leaf), counted up to past limit.
    static int levelsOf(QXDisplayObject* child, int limit);
};
