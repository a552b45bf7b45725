#include "core/QXEventDispatcher.h"

#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"

QX_DEFINE_TYPE(QXEventDispatcher, QXAnimatable)

QXEventDispatcher::QXEventDispatcher()
{
    autoDispose = true;
}

QXEventDispatcher::~QXEventDispatcher()
{
    if (mDispatchAlive)
        *mDispatchAlive = false;
    cancelApply();
}

void QXEventDispatcher::cancelApply()
{
    // Deleting the call takes it out of the scheduler (see ~QXAnimatable), so
    // it can neither fire on this dispatcher later nor leak.
    QXFunctionCall* call = mApplyCall;
    mApplyCall = nullptr;
    delete call;
}

void QXEventDispatcher::queueChange(int type, const QXFunction& handler, bool add)
{
    if (!mApplyCall) {
        if (QXScheduler* scheduler = QXScheduler::instance()) {
            mApplyCall = scheduler->repeatCall(QXFunction::fromMethod(this, &QXEventDispatcher::applyPendingListeners),
                                               0, 1, nullptr);
        }
    }
    mPendingListeners[type].push_back({handler, add});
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
    auto it = mListeners.find(type);
    if (it == mListeners.end())
        return;
    // Removal only queues, so the live list cannot change under this loop.
    for (const QXFunction& handler : it->second)
        removeEventListener(type, handler);
}

void QXEventDispatcher::removeAllEventListeners()
{
    for (const auto& entry : mListeners) {
        for (const QXFunction& handler : entry.second)
            removeEventListener(entry.first, handler);
    }
}

bool QXEventDispatcher::hasEventListener(int type) const
{
    auto it = mListeners.find(type);
    return it != mListeners.end() && !it->second.empty();
}

void QXEventDispatcher::dispatch(QXEvent* event)
{
    const int type = event->type;
    bool alive = true;
    bool* outer = mDispatchAlive;
    mDispatchAlive = &alive;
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
    auto pendingIt = mPendingListeners.find(type);
    if (pendingIt != mPendingListeners.end()) {
        std::vector<ListenerChange>& changes = pendingIt->second;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (!changes[i].add)
                continue;
            if (QXFunction::Handle* handle = changes[i].handler.handle())
                handle->execute(event);
            if (deleted())
                return;
        }
    }

    // Live listeners in registration order; only the apply changes this list.
    auto liveIt = mListeners.find(type);
    if (liveIt != mListeners.end()) {
        std::vector<QXFunction>& live = liveIt->second;
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (QXFunction::Handle* handle = live[i].handle())
                handle->execute(event);
            if (deleted())
                return;
        }
    }
    mDispatchAlive = outer;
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
    auto it = mListeners.find(type);
    if (it == mListeners.end())
        return -1;
    const std::vector<QXFunction>& live = it->second;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (handler.sameCallable(live[i]))
            return static_cast<int>(i);
    }
    return -1;
}

void QXEventDispatcher::applyPendingListeners(void* /*arg*/)
{
    // The scheduler deletes the call right after this firing.
    mApplyCall = nullptr;
    for (auto& entry : mPendingListeners) {
        const int type = entry.first;
        std::vector<ListenerChange>& changes = entry.second;
        const std::size_t count = changes.size();
        for (std::size_t i = 0; i < count; ++i) {
            const ListenerChange& change = changes[i];
            const int index = findListener(type, change.handler);
            if (change.add) {
                if (index < 0)
                    mListeners[type].push_back(change.handler);
            } else if (index >= 0) {
                std::vector<QXFunction>& live = mListeners[type];
                live.erase(live.begin() + index);
            }
        }
    }
    mPendingListeners.clear();
}
