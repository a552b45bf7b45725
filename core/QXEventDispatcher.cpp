#include "core/QXEventDispatcher.h"

#include <algorithm>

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

const std::map<int, std::vector<QXFunction>>& QXEventDispatcher::getListeners() const
{
    static const std::map<int, std::vector<QXFunction>> none;
    return mListening ? mListening->live : none;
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
    for (const QXFunction& handler : it->second)
        removeEventListener(type, handler);
}

void QXEventDispatcher::removeAllEventListeners()
{
    if (!mListening)
        return;
    for (const auto& entry : mListening->live) {
        for (const QXFunction& handler : entry.second)
            removeEventListener(entry.first, handler);
    }
}

bool QXEventDispatcher::hasEventListener(int type) const
{
    if (!mListening)
        return false;
    auto it = mListening->live.find(type);
    return it != mListening->live.end() && !it->second.empty();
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

    // Queued additions first. A handler may queue more changes for this type
    // while we walk, so the count is read afresh and entries are reached by
    // index; each handle stays alive in its (possibly moved) entry.
    auto pendingIt = listening.pending.find(type);
    if (pendingIt != listening.pending.end()) {
        std::vector<ListenerChange>& changes = pendingIt->second;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (!changes[i].add)
                continue;
            if (QXFunction::Handle* handle = changes[i].handler.handle())
                handle->executeTyped(event, eventClass);
            if (deleted())
                return;
        }
    }

    // Live listeners in registration order; only the apply changes this list.
    auto liveIt = listening.live.find(type);
    if (liveIt != listening.live.end()) {
        std::vector<QXFunction>& live = liveIt->second;
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (QXFunction::Handle* handle = live[i].handle())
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

QXEventDispatcher::CallableKey QXEventDispatcher::keyOf(const QXFunction::Handle& handle)
{
    return {handle.functionId(), handle.objectId()};
}

const QXFunction::Handle* QXEventDispatcher::listedHandle(int type, const QXFunction& handler) const
{
    const QXFunction::Handle* wanted = handler.handle();
    if (!mListening || !wanted)
        return nullptr;
    auto it = mListening->index.find(type);
    if (it == mListening->index.end())
        return nullptr;
    const CallableKey key = keyOf(*wanted);
    if (key == CallableKey{0, 0}) {
        // A script function whose state is closed answers no id: its key
        // may differ from the one it was listed under, so the list is
        // searched as it is.
        auto liveIt = mListening->live.find(type);
        if (liveIt != mListening->live.end()) {
            for (const QXFunction& listed : liveIt->second) {
                if (handler.sameCallable(listed))
                    return listed.handle();
            }
        }
        return nullptr;
    }
    auto range = it->second.equal_range(key);
    for (auto candidate = range.first; candidate != range.second; ++candidate) {
        if (wanted->objectId() == candidate->second->objectId() && wanted->sameCallable(*candidate->second))
            return candidate->second;
    }
    return nullptr;
}

int QXEventDispatcher::findListener(int type, const QXFunction& handler) const
{
    const QXFunction::Handle* listed = listedHandle(type, handler);
    if (!listed)
        return -1;
    const std::vector<QXFunction>& live = mListening->live.at(type);
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (live[i].handle() == listed)
            return static_cast<int>(i);
    }
    return -1;
}

void QXEventDispatcher::applyPendingListeners(void* /*arg*/)
{
    if (!mListening)
        return;
    // The scheduler deletes the call right after this firing.
    mListening->applyCall.reset();
    std::map<int, std::vector<QXFunction>>& live = mListening->live;
    for (auto& entry : mListening->pending) {
        const int type = entry.first;
        std::vector<ListenerChange>& changes = entry.second;
        const std::size_t count = changes.size();
        for (std::size_t i = 0; i < count; ++i) {
            const ListenerChange& change = changes[i];
            const QXFunction::Handle* listed = listedHandle(type, change.handler);
            if (change.add) {
                if (listed)
                    continue;
                live[type].push_back(change.handler);
                // A handle is listed once its list holds it; an empty
                // function is listed but never found.
                if (const QXFunction::Handle* handle = change.handler.handle())
                    mListening->index[type].emplace(keyOf(*handle), handle);
            } else if (listed) {
                ListenerIndex& index = mListening->index[type];
                auto same = [listed](const ListenerIndex::value_type& entry) { return entry.second == listed; };
                auto range = index.equal_range(keyOf(*listed));
                auto it = std::find_if(range.first, range.second, same);
                // Listed under another key (its script state closed since):
                // found by a walk of the index.
                if (it == range.second)
                    it = std::find_if(index.begin(), index.end(), same);
                if (it != index.end())
                    index.erase(it);
                // The listeners after it move up, as a list's do.
                std::vector<QXFunction>& listeners = live[type];
                listeners.erase(std::find_if(listeners.begin(), listeners.end(),
                                             [&](const QXFunction& f) { return f.handle() == listed; }));
            }
        }
    }
    mListening->pending.clear();
}
