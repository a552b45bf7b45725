#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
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
    // A listener that a queued one adds during the dispatch is called in it
    // too, once, unless it is live already or was called earlier in it; what
    // those listeners add in turn waits for the next dispatch, so a listener
    // that keeps adding itself (or a fresh one) cannot make a dispatch endless.
    void dispatch(QXEvent* event);
    // Cancels the scheduled apply, then joins the dispose pool (auto-dispose)
    // or queues the removal of every listener.
    void dispose() override;
    // Slot in the live list of the type, -1 when absent. A listener removed
    // before it may leave its slot empty until the list closes up.
    int findListener(int type, const QXFunction& handler) const;

    // Target of the scheduled one-shot call; applies the queued changes.
    void applyPendingListeners(void* arg);

    QXFunctionCall* getApplyCall() const { return mListening ? mListening->applyCall.get() : nullptr; }
    // A copy of the live listeners of each type, in registration order.
    std::map<int, std::vector<QXFunction>> getListeners() const;

private:
    // Identity of a listener for lookups: hashed by what sameCallable
    // compares, so a handle finds the live entry of the same callable.
    struct CallableHash {
        std::size_t operator()(const QXFunction::Handle* handle) const;
    };
    struct SameCallable {
        bool operator()(const QXFunction::Handle* a, const QXFunction::Handle* b) const;
    };

    // The live listeners of one type, in registration order. A removed
    // listener leaves an empty slot, which the walks skip, until half the
    // slots are empty and the list closes up; past a few entries they are
    // also indexed by callable. Adding or removing one thus costs the same
    // however many listen (a level whose thousands of entities each listen
    // to the stage).
    class LiveList {
    public:
        struct Slot {
            QXFunction handler;
            bool removed = false;
        };

        int find(const QXFunction& handler) const;
        void add(const QXFunction& handler);
        void remove(std::size_t slot);
        // Closes up the empty slots once they are half the list; never while
        // a dispatch walks the list.
        void closeUp();
        std::size_t count() const { return mSlots.size() - mRemoved; }
        std::size_t slotCount() const { return mSlots.size(); }
        const Slot& slot(std::size_t i) const { return mSlots[i]; }

    private:
        // Up to this many slots a walk is cheaper than a table.
        static constexpr std::size_t kIndexedFrom = 16;
        using Index = std::unordered_map<const QXFunction::Handle*, std::size_t, CallableHash, SameCallable>;
        void buildIndex();

        std::vector<Slot> mSlots;
        std::size_t mRemoved = 0;
        std::unique_ptr<Index> mIndex;
    };

    // Everything a dispatcher holds once anyone listens to it. Most objects
    // (thousands of sprites) never get a listener: they pay one null pointer
    // instead of two empty tables. Made on the first listener change and kept
    // until the dispatcher goes, so a dispatch in progress never sees it go.
    struct Listening {
        std::map<int, LiveList> live;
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
};
