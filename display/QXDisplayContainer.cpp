#include "display/QXDisplayContainer.h"

#include <algorithm>
#include <vector>

#include "core/QXWeakRef.h"
#include "display/QXRenderStateStack.h"

QX_DEFINE_TYPE_SIZED(QXDisplayContainer, QXDisplayObject, 208)

QXDisplayContainer::~QXDisplayContainer()
{
    for (QXDisplayObject* child : children) {
        if (child && child->parent == this)
            child->parent = nullptr;
    }
}

void QXDisplayContainer::dispose()
{
    // A container reached again inside its own dispose (put under one of
    // its own parts, which hold no parent link: a scene's layer, a story's
    // effect layer, a component's title) is being disposed already: the walk
    // does not go round, and the outer walk finishes what is left.
    if (mDisposingChildren)
        return;
    mDisposingChildren = true;
    // A child's dispose may take it out of the list (a terrain shape leaves
    // its layer) or reach a listener that edits it: the walk goes over the
    // children as they were, each disposed once while it is still a child.
    std::vector<QXWeakRef<QXDisplayObject>> walk(children.begin(), children.end());
    QXWeakRef<QXDisplayContainer> self(this);
    for (QXWeakRef<QXDisplayObject>& entry : walk) {
        QXDisplayObject* child = entry.get();
        if (child && child->parent == this)
            child->dispose();
        if (!self)
            return;
    }
    mDisposingChildren = false;
    QXEventDispatcher::dispose();
}

void QXDisplayContainer::sortChildren()
{
    // Stable, so equal keys keep their insertion order and never swap from
    // one sort to the next.
    std::stable_sort(children.begin(), children.end(),
                     [](const QXDisplayObject* a, const QXDisplayObject* b) { return a->zOrder < b->zOrder; });
    childrenNeedSort = false;
}

void QXDisplayContainer::render(QXRenderStateStack* stack)
{
    if (mDrawingOn == stack)
        return;
    std::size_t n = children.size();
    if (n > 1 && childrenNeedSort)
        sortChildren();
    // A child's layout and drawing may dispatch (a widget's RESIZE), and a
    // listener may delete the child, a sibling or this container. A deleted
    // child leaves the list at once, so a pointer still found in it is a
    // live child.
    QXWeakRef<QXDisplayContainer> self(this);
    // Given back on every way out, unless a listener freed the container.
    struct Drawing {
        QXWeakRef<QXDisplayContainer>& self;
        const QXRenderStateStack* outer;
        ~Drawing()
        {
            if (QXDisplayContainer* container = self.get())
                container->mDrawingOn = outer;
        }
    } drawing{self, mDrawingOn};
    mDrawingOn = stack;
    // After a call into the child at i: true with i at its place now; false
    // when it left, with i just before the child that took its place.
    auto findAgain = [&](std::size_t& i, QXDisplayObject* child) {
        if (i < children.size() && children[i] == child)
            return true;
        const int at = findChildIndex(child);
        if (at >= 0) {
            i = static_cast<std::size_t>(at);
            return true;
        }
        --n;
        --i;  // unsigned: wraps from 0, and the loop's ++i brings it back
        return false;
    };
    for (std::size_t i = 0; i < n && i < children.size(); ++i) {
        QXDisplayObject* child = children[i];
        if (!child->visible || child->culled)
            continue;
        child->prepareRender();
        if (!self)
            return;
        if (!findAgain(i, child))
            continue;
        stack->push(child);
        child->render(stack);
        stack->pop();
        if (!self)
            return;
        findAgain(i, child);
    }
}

int QXDisplayContainer::addChild(QXDisplayObject* child, int index)
{
    if (!child)
        return -1;
    // Only a child of this container can be in its list: the search (linear)
    // is not paid for every new child, which made a large rebuild quadratic.
    if (child->parent == this) {
        const int existing = findChildIndex(child);
        if (existing >= 0)
            return existing;
    }
    if (index < -1 || index > numChildren())
        return -1;
    // The walk up goes through the objects that draw this one as a part of
    // their own (a component's background holds no parent, only a holder):
    // a component added inside its own part would draw and dispose itself
    // without end.
    int levelsAbove = 0;
    for (QXDisplayObject* node = this; node && levelsAbove <= kMostLevels; node = drawnUnder(node)) {
        if (node == child)
            return -1;
        ++levelsAbove;
    }
    if (levelsAbove + levelsOf(child, kMostLevels - levelsAbove) > kMostLevels)
        return -1;
    if (child->parent)
        child->parent->removeChild(child, false);
    int position = index == -1 ? numChildren() : index;
    children.insert(children.begin() + position, child);
    if (child->zOrder != 0)
        childrenNeedSort = true;
    child->parent = this;
    return position;
}

QXDisplayObject* QXDisplayContainer::drawnUnder(QXDisplayObject* node)
{
    if (node->parent)
        return node->parent;
    return dynamic_cast<QXDisplayObject*>(node->holder());
}

int QXDisplayContainer::levelsOf(QXDisplayObject* child, int limit)
{
    // Most children added are leaves: one level, nothing to walk.
    auto* container = dynamic_cast<QXDisplayContainer*>(child);
    if (!container || container->children.empty())
        return 1;
    // Level by level, without recursion: the subtree may be one a script
    // built as deep as it liked out of containers not yet attached.
    std::vector<QXDisplayObject*> level{child}, next;
    int levels = 0;
    while (!level.empty() && levels <= limit) {
        ++levels;
        next.clear();
        for (QXDisplayObject* node : level) {
            if (auto* container = dynamic_cast<QXDisplayContainer*>(node))
                next.insert(next.end(), container->children.begin(), container->children.end());
        }
        level.swap(next);
    }
    return levels;
}

void QXDisplayContainer::removeChild(QXDisplayObject* child, bool disposeIt)
{
    int index = findChildIndex(child);
    if (index >= 0)
        removeChildAt(index, disposeIt);
}

void QXDisplayContainer::removeChildAt(int index, bool disposeIt)
{
    if (index == -1)
        index = numChildren() - 1;
    if (index < 0 || index >= numChildren())
        return;
    QXDisplayObject* child = children[static_cast<std::size_t>(index)];
    child->parent = nullptr;
    children.erase(children.begin() + index);
    if (disposeIt)
        child->dispose();
}

int QXDisplayContainer::findChildIndex(const QXDisplayObject* child) const
{
    auto it = std::find(children.begin(), children.end(), child);
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

QXDisplayObject* QXDisplayContainer::getChild(const std::string& childName) const
{
    for (QXDisplayObject* child : children) {
        if (child->name == childName)
            return child;
    }
    return nullptr;
}

QXDisplayObject* QXDisplayContainer::getChildAt(int index) const
{
    if (index == -1)
        index = numChildren() - 1;
    if (index < 0 || index >= numChildren())
        return nullptr;
    return children[static_cast<std::size_t>(index)];
}

void QXDisplayContainer::removeChildren(bool disposeIt)
{
    // Swap the list out first: a child's dispose may touch this container.
    std::vector<QXDisplayObject*> old;
    old.swap(children);
    for (QXDisplayObject* child : old) {
        // An earlier child's dispose may have taken this one into another
        // container (a combo takes its open list home): it is no longer ours
        // to detach or dispose.
        if (child->parent != this)
            continue;
        child->parent = nullptr;
        if (disposeIt)
            child->dispose();
    }
}

void QXDisplayContainer::forgetChild(QXDisplayObject* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it != children.end())
        children.erase(it);
}
