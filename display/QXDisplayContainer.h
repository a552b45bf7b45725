#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/QXChildList.h"
#include "display/QXDisplayObject.h"

// A display object with an ordered list of children, drawn in ascending
// zOrder. The list holds plain pointers: it neither counts nor owns them.
// A game builds, walks and empties holders of thousands of children one call
// at a time: finding a child, by itself or by its name, costs the same
// however many the container holds, and adding or taking one out moves
// about the square root of their number of slots (QXChildList), where a
// vector moved all those after it.
class QXDisplayContainer : public QXDisplayObject {
    QX_DECLARE_TYPE(QXDisplayContainer)
public:
    QXDisplayContainer();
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

    // Neither walks the list: a child's place is kept on the child and its
    // name in an index, so a game that finds, takes out or empties a large
    // holder one child at a time pays the same per call at any size.
    int findChildIndex(const QXDisplayObject* child) const;
    // The first child in list order with that name.
    QXDisplayObject* getChild(const std::string& childName) const;
    QXDisplayObject* getChildAt(int index) const;
    int numChildren() const { return static_cast<int>(children.size()); }
    virtual void removeChildren(bool disposeIt = false);

    // A child being deleted takes itself out, so the list never holds a
    // dangling pointer.
    void forgetChild(QXDisplayObject* child);
    // A child's name changed from `from` (its QXDisplayName tells).
    void childRenamed(QXDisplayObject* child, const std::string& from);

    QXChildList children;
    bool childrenNeedSort = false;

protected:
    void sortChildren();

private:
    // A child a walk of the children is calling into (its layout or its
    // draw), one record per walk under way on this container: a listener
    // that takes the child out (or deletes it) marks it left, so the walk
    // never reads a child that may be gone; one that puts it back clears
    // the mark.
    struct Walked {
        QXDisplayObject* child;
        bool left;
        Walked* outer;
    };
    Walked* mWalked = nullptr;
    void markWalked(const QXDisplayObject* child, bool left);
    void markAllWalkedLeft();
    // Numbers the walks of children, so that each leaves a mark of its own.
    static std::uint64_t sWalks;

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

    // The levels of each child that is a container, so that the check of a
    // new child's depth reads its levels rather than walking its subtree.
    // The one such child of most containers (a chain of panels) is held in
    // mSoleLevels; from two on, in mChildLevels, one entry per child. A
    // child whose levels change moves its own entry (the node is reused),
    // so keeping them up on the way to the root allocates nothing and
    // cannot fail; only adding a container takes memory, before anything
    // changes.
    int mSoleLevels = 0;
    std::multiset<int> mChildLevels;
    // The most levels of a child that is a container, 0 when none is.
    int tallestChild() const;
    // mLevels of this container from its list and entries; when that
    // changed, the entries of the containers above follow, up to the root.
    void levelsChanged();
    // Takes out the entry of a child that leaves the list.
    void dropLevels(const QXDisplayObject* child);

    // Keys of the children grow along the list with gaps between them, so a
    // child inserted anywhere takes a key between its neighbours' and one
    // that leaves takes nothing from the others: its index is found again by
    // a binary search on the keys, with no walk of the list.
    static constexpr std::int64_t kKeyStep = std::int64_t(1) << 31;
    // Below this many children a walk of the names costs less than an index.
    static constexpr std::size_t kNameIndexFrom = 8;
    struct NameIndex;

    // The key for a child about to be inserted at position.
    std::int64_t keyFor(int position);
    // Keys spaced evenly again over the fewest neighbours around position
    // whose span leaves each of them kSpreadGap apart (a window reaching an
    // end of the list takes keys past it): a run of inserts at one place
    // uses up the gap there, and what the spread walks is the neighbours
    // the run crowded together, not the list. False when no window would do.
    bool spreadAround(int position);
    static constexpr std::int64_t kSpreadGap = std::int64_t(1) << 20;
    // Keys and hints from the list as it stands: after a sort, or an edit of
    // the list that did not go through the container.
    void rekeyAll() const;
    // The position holding key, or -1.
    int locateKey(std::int64_t key) const;
    bool buildNames() const;
    void indexName(QXDisplayObject* child) const;
    void unindexName(QXDisplayObject* child, const std::string& childName) const;
    QXDisplayObject* walkForName(const std::string& childName) const;

    // Built by the first getChild on a list of kNameIndexFrom or more, and
    // kept up from then on; dropped (and built again when next needed)
    // whenever it could not be kept up.
    mutable std::unique_ptr<NameIndex> mNames;
};
