#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/QXAnimatable.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"

class QXFunctionCall;

// Base of every object that raises events. Listener changes are queued and
// applied by a one-shot scheduled call on the next tick, so listeners may add
// and remove listeners (their own included) while an event is delivered.
class QXEventDispatcher : public QXAnimatable {
    QX_DECLARE_TYPE(QXEventDispatcher)
public:
    struct ListenerChange {
        QXFunction handler;
        bool add;
    };

    QXEventDispatcher();
    // Cancels a scheduled apply so it never runs on a deleted dispatcher.
    ~QXEventDispatcher() override;
    // A dispatch under way stops after the listener that deleted it, and the
    // queued listener changes are dropped, as on destruction.
    void detachForDelete() override;

    void addEventListener(int type, const QXFunction& handler);
    void removeEventListener(int type, const QXFunction& handler);
    // Queues the removal of every live listener of the type.
    void removeEventListeners(int type);
    void removeAllEventListeners();
    // Live listeners only; queued additions do not count.
    bool hasEventListener(int type) const;
    // Calls the listeners queued for addition, then the live ones in
    // registration order. Never bubbles and never reads the stopped flag.
    void dispatch(QXEvent* event);
    // Cancels the scheduled apply, then joins the dispose pool (auto-dispose)
    // or queues the removal of every listener.
    void dispose() override;
    // Index in the live list of the type, -1 when absent.
    int findListener(int type, const QXFunction& handler) const;

    // Target of the scheduled one-shot call; applies the queued changes.
    void applyPendingListeners(void* arg);

    QXFunctionCall* getApplyCall() const { return mListening ? mListening->applyCall.get() : nullptr; }
    const std::map<int, std::vector<QXFunction>>& getListeners() const;

private:
    // Everything a dispatcher holds once anyone listens to it. Most objects
    // (thousands of sprites) never get a listener: they pay one null pointer
    // instead of two empty tables. Made on the first listener change and kept
    // until the dispatcher goes, so a dispatch in progress never sees it go.
    // A callable's ids (function, bound object): equal for every handle of
    // one callable, so a listener is looked up among those sharing them.
    using CallableKey = std::pair<std::intptr_t, std::intptr_t>;
    struct CallableKeyHash {
        std::size_t operator()(const CallableKey& key) const
        {
            return std::hash<std::intptr_t>()(key.first) * 31 + std::hash<std::intptr_t>()(key.second);
        }
    };
    using ListenerIndex = std::unordered_multimap<CallableKey, const QXFunction::Handle*, CallableKeyHash>;

    struct Listening {
        std::map<int, std::vector<QXFunction>> live;
        // The live listeners of each type by their callable's ids, so the
        // apply finds whether a queued one is listed without comparing it
        // with every listener of the type.
        std::map<int, ListenerIndex> index;
        std::map<int, std::vector<ListenerChange>> pending;
        // Weak: the scheduler frees the call after its one firing, and drops
        // it unfired when this dispatcher is dead by then.
        QXWeakRef<QXFunctionCall> applyCall;
        // Points at a flag on the stack of the innermost dispatch running on
        // this dispatcher; the destructor clears it, so a listener may delete
        // the dispatcher that called it (a button removing itself on click).
        bool* dispatchAlive = nullptr;
    };
    std::unique_ptr<Listening> mListening;

    void queueChange(int type, const QXFunction& handler, bool add);
    void cancelApply();
    static CallableKey keyOf(const QXFunction::Handle& handle);
    // The live listener of the type that is the same callable as handler,
    // or null.
    const QXFunction::Handle* listedHandle(int type, const QXFunction& handler) const;
};
