#include "core/QXEventDispatcher.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>

#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"

QX_DEFINE_TYPE(QXEventDispatcher, QXAnimatable)

QXEventDispatcher::QXEventDispatcher()
{
    autoDispose = true;
}

QXEventDispatcher::~QXEventDispatcher()
{
    if (mListening && mListening->dispatchAlive)
        *mListening->dispatchAlive = false;
    cancelApply();
}

void QXEventDispatcher::detachForDelete()
{
    QXAnimatable::detachForDelete();
    // The dispatches under way stop and unwind without restoring their
    // marker, and this object outlives them: the marker must not be left
    // pointing into their frames.
    if (mListening && mListening->dispatchAlive) {
        *mListening->dispatchAlive = false;
        mListening->dispatchAlive = nullptr;
    }
    cancelApply();
}

std::size_t QXEventDispatcher::CallableHash::operator()(const QXFunction::Handle* handle) const
{
    // Handles of one callable answer the same ids (sameCallable compares
    // them), so equal callables hash alike.
    const std::size_t function = std::hash<std::intptr_t>()(handle->functionId());
    const std::size_t object = std::hash<std::intptr_t>()(handle->objectId());
    return function ^ (object + 0x9e3779b97f4a7c15ull + (function << 6) + (function >> 2));
}

bool QXEventDispatcher::SameCallable::operator()(const QXFunction::Handle* a, const QXFunction::Handle* b) const
{
    return a->objectId() == b->objectId() && a->sameCallable(*b);
}

int QXEventDispatcher::LiveList::find(const QXFunction& handler) const
{
    // A function without a handle never matches (nor is it indexed).
    if (!handler.hasHandle())
        return -1;
    if (mIndex) {
        auto it = mIndex->find(handler.handle());
        return it == mIndex->end() ? -1 : static_cast<int>(it->second);
    }
    for (std::size_t i = 0; i < mSlots.size(); ++i) {
        if (!mSlots[i].removed && handler.sameCallable(mSlots[i].handler))
            return static_cast<int>(i);
    }
    return -1;
}

void QXEventDispatcher::LiveList::add(const QXFunction& handler)
{
    mSlots.push_back({handler, false});
    if (mIndex) {
        if (handler.hasHandle())
            mIndex->emplace(handler.handle(), mSlots.size() - 1);
    } else if (mSlots.size() > kIndexedFrom) {
        buildIndex();
    }
}

void QXEventDispatcher::LiveList::remove(std::size_t slot)
{
    Slot& gone = mSlots[slot];
    if (mIndex && gone.handler.hasHandle())
        mIndex->erase(gone.handler.handle());
    // The handle goes now, as with an erase: a script function is let go of
    // at the apply that removes it.
    gone.handler.reset();
    gone.removed = true;
    ++mRemoved;
}

void QXEventDispatcher::LiveList::closeUp()
{
    if (mRemoved == 0 || mRemoved * 2 < mSlots.size())
        return;
    mSlots.erase(std::remove_if(mSlots.begin(), mSlots.end(), [](const Slot& slot) { return slot.removed; }),
                 mSlots.end());
    mRemoved = 0;
    mIndex.reset();
    if (mSlots.size() > kIndexedFrom)
        buildIndex();
}

void QXEventDispatcher::LiveList::buildIndex()
{
    mIndex = std::make_unique<Index>();
    mIndex->reserve(mSlots.size());
    for (std::size_t i = 0; i < mSlots.size(); ++i) {
        if (!mSlots[i].removed && mSlots[i].handler.hasHandle())
            mIndex->emplace(mSlots[i].handler.handle(), i);
    }
}

std::map<int, std::vector<QXFunction>> QXEventDispatcher::getListeners() const
{
    std::map<int, std::vector<QXFunction>> listeners;
    if (!mListening)
        return listeners;
    for (const auto& entry : mListening->live) {
        std::vector<QXFunction>& list = listeners[entry.first];
        for (std::size_t i = 0; i < entry.second.slotCount(); ++i) {
            if (!entry.second.slot(i).removed)
                list.push_back(entry.second.slot(i).handler);
        }
    }
    return listeners;
}

void QXEventDispatcher::cancelApply()
{
    // Deleting the call takes it out of the scheduler (see ~QXAnimatable), so
    // it can neither fire on this dispatcher later nor leak.
    if (!mListening)
        return;
    QXFunctionCall* call = mListening->applyCall.get();
    mListening->applyCall.reset();
    delete call;
}

void QXEventDispatcher::queueChange(int type, const QXFunction& handler, bool add)
{
    // A dispatcher that is dead never dispatches again; a change queued now
    // would only schedule a call on it.
    if (isDying())
        return;
    if (!mListening)
        mListening = std::make_unique<Listening>();
    if (!mListening->applyCall) {
        if (QXScheduler* scheduler = QXScheduler::instance()) {
            mListening->applyCall = scheduler->repeatCall(
                QXFunction::fromMethod(this, &QXEventDispatcher::applyPendingListeners), 0, 1, nullptr);
        }
    }
    mListening->pending[type].push_back({handler, add});
}

void QXEventDispatcher::addEventListener(int type, const QXFunction& handler)
{
    queueChange(type, handler, true);
}

void QXEventDispatcher::removeEventListener(int type, const QXFunction& handler)
{
    queueChange(type, handler, false);
}

void QXEventDispatcher::removeEventListeners(int type)
{
    if (!mListening)
        return;
    auto it = mListening->live.find(type);
    if (it == mListening->live.end())
        return;
    // Removal only queues, so the live list cannot change under this loop.
    const LiveList& live = it->second;
    for (std::size_t i = 0; i < live.slotCount(); ++i) {
        if (!live.slot(i).removed)
            removeEventListener(type, live.slot(i).handler);
    }
}

void QXEventDispatcher::removeAllEventListeners()
{
    if (!mListening)
        return;
    for (const auto& entry : mListening->live) {
        const LiveList& live = entry.second;
        for (std::size_t i = 0; i < live.slotCount(); ++i) {
            if (!live.slot(i).removed)
                removeEventListener(entry.first, live.slot(i).handler);
        }
    }
}

bool QXEventDispatcher::hasEventListener(int type) const
{
    if (!mListening)
        return false;
    auto it = mListening->live.find(type);
    return it != mListening->live.end() && it->second.count() > 0;
}

void QXEventDispatcher::dispatch(QXEvent* event)
{
    // Nobody ever listened: there is no one to call.
    if (!mListening)
        return;
    // The record stays until the dispatcher goes: the references below hold
    // while the dispatcher lives, which deleted() checks after every call.
    Listening& listening = *mListening;
    const int type = event->type;
    const char* eventClass = event->scriptClass();
    bool alive = true;
    bool* outer = listening.dispatchAlive;
    listening.dispatchAlive = &alive;
    // After a listener returns, nothing of this dispatcher may be touched if
    // it deleted the dispatcher; an enclosing dispatch is told as well.
    auto deleted = [&]() {
        if (alive)
            return false;
        if (outer)
            *outer = false;
        return true;
    };

    // Queued additions first, those queued before this dispatch each time
    // they were queued. A handler may queue more changes for this type while
    // we walk, so entries are reached by index; each handle stays alive in
    // its (possibly moved) entry.
    auto pendingIt = listening.pending.find(type);
    if (pendingIt != listening.pending.end()) {
        std::vector<ListenerChange>& changes = pendingIt->second;
        const std::size_t queuedBefore = changes.size();
        for (std::size_t i = 0; i < queuedBefore; ++i) {
            if (!changes[i].add)
                continue;
            if (QXFunction::Handle* handle = changes[i].handler.handle())
                handle->executeTyped(event, eventClass);
            if (deleted())
                return;
        }
        // What those handlers added joins this dispatch, one call per
        // callable: a handler that adds itself again ("keep me listening")
        // would otherwise be reached again by the same walk, and again,
        // without end. A live one is called below anyway. What these calls
        // add waits for the next dispatch, so a handler adding a fresh
        // function each time cannot make the walk endless either.
        const std::size_t queuedNow = changes.size();
        if (queuedNow > queuedBefore) {
            std::unordered_set<const QXFunction::Handle*, CallableHash, SameCallable> called;
            for (std::size_t i = 0; i < queuedBefore; ++i) {
                if (changes[i].add && changes[i].handler.hasHandle())
                    called.insert(changes[i].handler.handle());
            }
            auto liveIt = listening.live.find(type);
            for (std::size_t i = queuedBefore; i < queuedNow; ++i) {
                QXFunction::Handle* handle = changes[i].add ? changes[i].handler.handle() : nullptr;
                if (!handle || !called.insert(handle).second)
                    continue;
                if (liveIt != listening.live.end() && liveIt->second.find(changes[i].handler) >= 0)
                    continue;
                handle->executeTyped(event, eventClass);
                if (deleted())
                    return;
            }
        }
    }

    // Live listeners in registration order; only the apply changes this list.
    auto liveIt = listening.live.find(type);
    if (liveIt != listening.live.end()) {
        LiveList& live = liveIt->second;
        for (std::size_t i = 0; i < live.slotCount(); ++i) {
            if (QXFunction::Handle* handle = live.slot(i).handler.handle())
                handle->executeTyped(event, eventClass);
            if (deleted())
                return;
        }
    }
    listening.dispatchAlive = outer;
}

void QXEventDispatcher::dispose()
{
    cancelApply();
    if (autoDispose)
        QXObject::dispose();
    else
        removeAllEventListeners();
}

int QXEventDispatcher::findListener(int type, const QXFunction& handler) const
{
    if (!mListening)
        return -1;
    auto it = mListening->live.find(type);
    return it == mListening->live.end() ? -1 : it->second.find(handler);
}

void QXEventDispatcher::applyPendingListeners(void* /*arg*/)
{
    if (!mListening)
        return;
    // The scheduler deletes the call right after this firing.
    mListening->applyCall.reset();
    std::map<int, LiveList>& live = mListening->live;
    for (auto& entry : mListening->pending) {
        const int type = entry.first;
        std::vector<ListenerChange>& changes = entry.second;
        auto found = live.find(type);
        LiveList* listeners = found == live.end() ? nullptr : &found->second;
        const std::size_t count = changes.size();
        for (std::size_t i = 0; i < count; ++i) {
            const ListenerChange& change = changes[i];
            const int index = listeners ? listeners->find(change.handler) : -1;
            if (change.add) {
                if (index < 0) {
                    if (!listeners)
                        listeners = &live[type];
                    listeners->add(change.handler);
                }
            } else if (index >= 0) {
                listeners->remove(static_cast<std::size_t>(index));
            }
        }
        // A dispatch walking the list by index must find each listener
        // where it was; the list closes up at a later apply instead.
        if (listeners && !mListening->dispatchAlive)
            listeners->closeUp();
    }
    mListening->pending.clear();
}
