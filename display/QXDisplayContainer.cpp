#include "display/QXDisplayContainer.h"

#include <algorithm>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/QXWeakRef.h"
#include "display/QXRenderStateStack.h"

QX_DEFINE_TYPE_SIZED(QXDisplayContainer, QXDisplayObject, 208)

// Children by name, each name's children by key (so in list order). An entry
// names its child by key and pointer: it is checked against the list before
// the child is read, since a list edited behind the container's back may
// leave an entry whose child is gone. Most names are a single child's, held
// without a map of their own.
struct QXDisplayContainer::NameIndex {
    struct Named {
        std::int64_t key = 0;
        QXDisplayObject* child = nullptr;
        // Every child of the name, when more than one has it.
        std::unique_ptr<std::map<std::int64_t, QXDisplayObject*>> all;

        bool empty() const { return all ? all->empty() : child == nullptr; }
        std::pair<std::int64_t, QXDisplayObject*> first() const
        {
            if (all)
                return {all->begin()->first, all->begin()->second};
            return {key, child};
        }
        bool add(std::int64_t childKey, QXDisplayObject* named)
        {
            if (!all && !child) {
                key = childKey;
                child = named;
                return true;
            }
            if (!all) {
                auto both = std::make_unique<std::map<std::int64_t, QXDisplayObject*>>();
                both->emplace(key, child);
                all = std::move(both);
                child = nullptr;
            }
            return all->emplace(childKey, named).second;
        }
        // False when the child is not held under the key.
        bool remove(std::int64_t childKey, const QXDisplayObject* named)
        {
            if (!all) {
                if (child != named || key != childKey)
                    return false;
                child = nullptr;
                return true;
            }
            auto entry = all->find(childKey);
            if (entry == all->end() || entry->second != named)
                return false;
            all->erase(entry);
            return true;
        }
    };
    std::unordered_map<std::string, Named> byName;
    std::size_t entries = 0;
};

QXDisplayContainer::QXDisplayContainer()
{
    mLevels = 1;
}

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
    std::vector<QXDisplayObject*> sorted = children;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QXDisplayObject* a, const QXDisplayObject* b) { return a->zOrder < b->zOrder; });
    children.assign(sorted);
    childrenNeedSort = false;
    rekeyAll();
}

std::uint64_t QXDisplayContainer::sWalks = 0;

void QXDisplayContainer::markWalked(const QXDisplayObject* child, bool left)
{
    for (Walked* walked = mWalked; walked; walked = walked->outer) {
        if (walked->child == child)
            walked->left = left;
    }
}

void QXDisplayContainer::markAllWalkedLeft()
{
    for (Walked* walked = mWalked; walked; walked = walked->outer)
        walked->left = true;
}

void QXDisplayContainer::render(QXRenderStateStack* stack)
{
    if (mDrawingOn == stack)
        return;
    const std::size_t n = children.size();
    if (n > 1 && childrenNeedSort)
        sortChildren();
    // A child's layout and drawing may dispatch (a widget's RESIZE), and a
    // listener may delete the child, a sibling or this container, or move
    // children about.
    QXWeakRef<QXDisplayContainer> self(this);
    Walked walked{nullptr, false, mWalked};
    // Given back on every way out, unless a listener freed the container.
    struct Drawing {
        QXWeakRef<QXDisplayContainer>& self;
        const QXRenderStateStack* outer;
        Walked* outerWalk;
        ~Drawing()
        {
            if (QXDisplayContainer* container = self.get()) {
                container->mDrawingOn = outer;
                container->mWalked = outerWalk;
            }
        }
    } drawing{self, mDrawingOn, mWalked};
    mDrawingOn = stack;
    mWalked = &walked;
    // Each walk leaves a mark of its own on the children it reaches, and
    // reaches at most the n children it began with. A listener may move
    // children about (a widget sending itself to the back on RESIZE): when
    // the child that stood at i stands there no longer, index i is read
    // again, and a child met again further on is passed over by its mark.
    // So no child is prepared or drawn twice, a child that moves itself
    // makes the walk skip none of its siblings, and the walk ends whatever
    // the listeners do.
    const std::uint64_t walk = ++sWalks;
    std::size_t reached = 0;
    for (std::size_t i = 0; i < children.size() && reached < n;) {
        QXDisplayObject* child = children[i];
        if (child->mWalkMark == walk) {
            ++i;
            continue;
        }
        child->mWalkMark = walk;
        ++reached;
        if (child->visible && !child->culled) {
            walked.child = child;
            walked.left = false;
            child->prepareRender();
            if (!self)
                return;
            // Taken out (or deleted) by a listener: not read again.
            if (!walked.left) {
                stack->push(child);
                child->render(stack);
                stack->pop();
                if (!self)
                    return;
            }
        }
        if (i < children.size() && children[i] == child)
            ++i;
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
    if (levelsAbove + std::max(1, child->mLevels) > kMostLevels)
        return -1;
    // A container child's entries among the levels, made before anything
    // changes: the one step of keeping them up that takes memory. A second
    // container child takes the first one's entry out of mSoleLevels too.
    std::multiset<int> made;
    if (child->mLevels > 0 && (mSoleLevels > 0 || !mChildLevels.empty())) {
        made.insert(child->mLevels);
        if (mSoleLevels > 0)
            made.insert(mSoleLevels);
    }
    if (child->parent)
        child->parent->removeChild(child, false);
    int position = index == -1 ? numChildren() : index;
    const std::int64_t key = keyFor(position);
    children.insertAt(static_cast<std::size_t>(position), child);
    child->mSiblingKey = key;
    child->mSiblingHint = position;
    if (child->zOrder != 0)
        childrenNeedSort = true;
    child->parent = this;
    indexName(child);
    markWalked(child, false);
    if (child->mLevels > 0) {
        if (made.empty()) {
            mSoleLevels = child->mLevels;
        } else {
            mChildLevels.merge(made);
            mSoleLevels = 0;
        }
    }
    levelsChanged();
    return position;
}

std::int64_t QXDisplayContainer::keyFor(int position)
{
    const int n = numChildren();
    if (n == 0)
        return 0;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (position == n) {
            const std::int64_t last = children.back()->mSiblingKey;
            if (last <= most - kKeyStep)
                return last + kKeyStep;
        } else if (position == 0) {
            const std::int64_t first = children.front()->mSiblingKey;
            if (first >= least + kKeyStep)
                return first - kKeyStep;
        } else {
            const std::int64_t before = children[static_cast<std::size_t>(position - 1)]->mSiblingKey;
            const std::int64_t after = children[static_cast<std::size_t>(position)]->mSiblingKey;
            // In unsigned arithmetic: the keys may lie far apart on either
            // side of 0.
            const std::uint64_t gap = static_cast<std::uint64_t>(after) - static_cast<std::uint64_t>(before);
            if (after > before && gap >= 2)
                return static_cast<std::int64_t>(static_cast<std::uint64_t>(before) + gap / 2);
        }
        // The gap is used up: the neighbours around it are spread, or, when
        // that does not free it (keys near an end of their range, or out of
        // order in a list edited behind the container), all are keyed again.
        if (attempt == 0 && spreadAround(position))
            continue;
        rekeyAll();
    }
    return position == n ? children.back()->mSiblingKey + kKeyStep : 0;
}

bool QXDisplayContainer::spreadAround(int position)
{
    const int n = numChildren();
    auto keyAt = [this](int i) { return static_cast<__int128>(children[static_cast<std::size_t>(i)]->mSiblingKey); };
    constexpr __int128 least = std::numeric_limits<std::int64_t>::min();
    constexpr __int128 most = std::numeric_limits<std::int64_t>::max();
    for (int half = 1;; half *= 2) {
        // The window [lo, hi) and the keys it may take, both bounds left out.
        const int lo = std::max(0, position - half);
        const int hi = std::min(n, position + half);
        const __int128 count = hi - lo;
        __int128 low = lo > 0 ? keyAt(lo - 1) : std::max(least, keyAt(0) - (count + 1) * kKeyStep);
        __int128 high = hi < n ? keyAt(hi) : std::min(most, keyAt(n - 1) + (count + 1) * kKeyStep);
        // The slot the insert at position will take counts as one more.
        const __int128 step = high > low ? (high - low) / (count + 2) : 0;
        if (step >= kSpreadGap) {
            // Keys out of order inside the window: the list was edited behind
            // the container.
            for (int i = lo + 1; i < hi; ++i) {
                if (keyAt(i - 1) >= keyAt(i))
                    return false;
            }
            __int128 key = low;
            for (int i = lo; i < hi; ++i) {
                key += step;
                if (i == position)
                    key += step;
                QXDisplayObject* child = children[static_cast<std::size_t>(i)];
                unindexName(child, child->name);
                child->mSiblingKey = static_cast<std::int64_t>(key);
                indexName(child);
            }
            return true;
        }
        if (lo == 0 && hi == n)
            return false;
    }
}

void QXDisplayContainer::rekeyAll() const
{
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i]->mSiblingKey = static_cast<std::int64_t>(i) * kKeyStep;
        children[i]->mSiblingHint = static_cast<int>(i);
    }
    // The index names children by their keys.
    mNames.reset();
}

int QXDisplayContainer::locateKey(std::int64_t key) const
{
    // By hand rather than std::lower_bound: keys out of order (a list
    // edited behind the container) must give a wrong place, which the
    // caller sees and mends, not a failed check of the library's debug
    // mode, whose check of the order also walks the whole list.
    std::size_t low = 0;
    std::size_t high = children.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (children[middle]->mSiblingKey < key)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == children.size() || children[low]->mSiblingKey != key)
        return -1;
    return static_cast<int>(low);
}

QXDisplayObject* QXDisplayContainer::drawnUnder(QXDisplayObject* node)
{
    if (node->parent)
        return node->parent;
    return dynamic_cast<QXDisplayObject*>(node->holder());
}

int QXDisplayContainer::tallestChild() const
{
    if (mSoleLevels > 0)
        return mSoleLevels;
    return mChildLevels.empty() ? 0 : *mChildLevels.rbegin();
}

void QXDisplayContainer::levelsChanged()
{
    QXDisplayContainer* node = this;
    // The parent links hold no cycle (addChild refuses one) and no more
    // than kMostLevels of them; the bound only makes sure of it.
    for (int step = 0; node && step <= kMostLevels; ++step) {
        const int now = node->children.empty() ? 1 : 1 + std::max(1, node->tallestChild());
        const int before = node->mLevels;
        if (now == before)
            return;
        node->mLevels = now;
        QXDisplayContainer* up = node->parent;
        if (!up)
            return;
        if (up->mSoleLevels > 0) {
            up->mSoleLevels = now;
        } else {
            // Any entry of that many levels stands for this container as
            // well as another: they are alike.
            auto moved = up->mChildLevels.extract(before);
            if (!moved)
                return;
            moved.value() = now;
            up->mChildLevels.insert(std::move(moved));
        }
        node = up;
    }
}

void QXDisplayContainer::dropLevels(const QXDisplayObject* child)
{
    if (child->mLevels <= 0)
        return;
    if (mSoleLevels > 0) {
        mSoleLevels = 0;
        return;
    }
    auto entry = mChildLevels.find(child->mLevels);
    if (entry != mChildLevels.end())
        mChildLevels.erase(entry);
    // One container child left: back to the plain field.
    if (mChildLevels.size() == 1) {
        mSoleLevels = *mChildLevels.begin();
        mChildLevels.clear();
    }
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
    unindexName(child, child->name);
    markWalked(child, true);
    child->parent = nullptr;
    children.eraseAt(static_cast<std::size_t>(index));
    dropLevels(child);
    levelsChanged();
    if (disposeIt)
        child->dispose();
}

int QXDisplayContainer::findChildIndex(const QXDisplayObject* child) const
{
    // Only a child of this container is in its list.
    if (!child || child->parent != this)
        return -1;
    const int size = numChildren();
    auto at = [&](int i) { return i >= 0 && i < size && children[static_cast<std::size_t>(i)] == child; };
    if (at(child->mSiblingHint))
        return child->mSiblingHint;
    const int found = locateKey(child->mSiblingKey);
    if (at(found)) {
        child->mSiblingHint = found;
        return found;
    }
    // Keys out of order: the list was edited behind the container.
    rekeyAll();
    return at(child->mSiblingHint) ? child->mSiblingHint : -1;
}

QXDisplayObject* QXDisplayContainer::getChild(const std::string& childName) const
{
    if (children.size() < kNameIndexFrom)
        return walkForName(childName);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((!mNames || mNames->entries != children.size()) && !buildNames())
            return walkForName(childName);
        auto named = mNames->byName.find(childName);
        if (named == mNames->byName.end() || named->second.empty())
            return nullptr;
        const auto [key, candidate] = named->second.first();
        const int found = locateKey(key);
        if (found >= 0 && children[static_cast<std::size_t>(found)] == candidate && candidate->name == childName)
            return candidate;
        // An entry the list no longer bears out: built again, once.
        mNames.reset();
    }
    return walkForName(childName);
}

QXDisplayObject* QXDisplayContainer::walkForName(const std::string& childName) const
{
    for (QXDisplayObject* child : children) {
        if (child->name == childName)
            return child;
    }
    return nullptr;
}

bool QXDisplayContainer::buildNames() const
{
    mNames.reset();
    for (std::size_t i = 1; i < children.size(); ++i) {
        if (children[i - 1]->mSiblingKey >= children[i]->mSiblingKey) {
            rekeyAll();
            break;
        }
    }
    try {
        auto names = std::make_unique<NameIndex>();
        for (QXDisplayObject* child : children) {
            if (names->byName[child->name].add(child->mSiblingKey, child))
                ++names->entries;
        }
        mNames = std::move(names);
        return true;
    } catch (const std::bad_alloc&) {
        // The index only saves time: without the memory for it, names are
        // walked.
        return false;
    }
}

void QXDisplayContainer::indexName(QXDisplayObject* child) const
{
    if (!mNames)
        return;
    try {
        if (mNames->byName[child->name].add(child->mSiblingKey, child))
            ++mNames->entries;
    } catch (const std::bad_alloc&) {
        mNames.reset();
    }
}

void QXDisplayContainer::unindexName(QXDisplayObject* child, const std::string& childName) const
{
    if (!mNames)
        return;
    auto named = mNames->byName.find(childName);
    if (named != mNames->byName.end() && named->second.remove(child->mSiblingKey, child)) {
        if (named->second.empty())
            mNames->byName.erase(named);
        --mNames->entries;
        return;
    }
    // Not where it should be: the index is built again when next needed.
    mNames.reset();
}

void QXDisplayContainer::childRenamed(QXDisplayObject* child, const std::string& from)
{
    if (!mNames || child->parent != this)
        return;
    unindexName(child, from);
    indexName(child);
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
    // Taken out first: a child's dispose may touch this container.
    mNames.reset();
    markAllWalkedLeft();
    const std::vector<QXDisplayObject*> old = children;
    children.clear();
    mChildLevels.clear();
    mSoleLevels = 0;
    levelsChanged();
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
    const int index = findChildIndex(child);
    if (index < 0)
        return;
    unindexName(child, child->name);
    markWalked(child, true);
    children.eraseAt(static_cast<std::size_t>(index));
    dropLevels(child);
    levelsChanged();
}
