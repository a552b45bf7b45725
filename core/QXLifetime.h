#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

class QXObject;

// The one rule for freeing an engine object that a script lets go of, by
// delete, by dispose or through the collector.
//
// The engine may still be inside one of the object's methods when that
// happens: a listener, an onComplete callback or a delayed call runs in the
// middle of engine work that goes on once the script returns. So a free
// asked for while the engine is inside a script call marks the object dead
// at once (weak references read null, script handles are forgotten, it
// leaves its parent, owner and the scheduler: detachForDelete) and frees its
// memory only at the next flush, which the frame loop runs once no engine
// call is on the stack. Engine code that goes on after a script call checks
// isDying() (or a weak reference) and skips what is left.
//
// An object that engine holders still count on (a reference count above the
// script's own) is not freed by the script: it becomes an orphan, dead to the
// script alone, and goes when the last holder releases it. One an engine
// owner frees itself (QXObject::isOwnedByEngine) is only let go of.
//
// Only what existed when the innermost running script call began can be held
// by the engine work below that call: that work was suspended before anything
// newer was made. So what a script makes and lets go of inside one call (a
// value, a byte array, a document, an object) is freed at once, and a loop
// that makes and drops values holds no more than one of them; only what is
// older waits for the flush, which bounds the wait by what existed before.
// Births are noted while a call runs (noteMade): engine objects and documents
// as they are built, values as the script is handed them.
class QXLifetime {
public:
    // Held around every call from the engine into script code.
    class CallScope {
    public:
        CallScope() : mOuterStart(enterCall()) {}
        ~CallScope() { leaveCall(mOuterStart); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        std::uint64_t mOuterStart;
    };

    static bool insideCall() { return sDepth > 0; }

    // Who lets go of an object: the engine on a script's behalf (the dispose
    // pool), the script's delete, or the collector.
    enum class By { Engine, Delete, Collector };

    // The script let go of the object (delete, dispose or collection).
    // False, and nothing done, for an object that is not the script's to
    // free: a service, or one whose holder will not let it go
    // (QXObject::releaseHeld). A delete frees at once what was made inside
    // the innermost running call; the collector, which runs in the middle
    // of whatever allocated, leaves such an object dead and frees it where a
    // script makes its next value (freeCollected).
    static bool letGo(QXObject* object, By by = By::Engine);
    // The door every engine free on a path a script can reach goes through
    // (a release, a remove, a clear, a texture made again, a scene or map
    // replaced): frees the object now, or marks it dead and frees it at the
    // next flush when the engine may still be inside it.
    static void free(QXObject* object);
    // The same door for what is not an engine object (documents, configs,
    // byte arrays, plain records): runs the free now, or at the next flush
    // inside a script call. The caller has already taken the value out of
    // every table that hands it out.
    static void later(std::function<void()> free);
    // A script's own free of a value that is no engine object (its delete,
    // or the collector): at once when the value was made inside the
    // innermost running call, otherwise as later().
    static void release(const void* value, std::function<void()> free);
    // A value or object the script can free came into being at address.
    // Noted only while a script call runs.
    static void noteMade(const void* address);
    // What was at address is gone.
    static void forgetMade(const void* address);
    // Whether what is at address was made inside the innermost running
    // script call (always, outside every call).
    static bool madeInCall(const void* address);
    // Frees the objects the collector let go of that were made inside the
    // innermost running call, once a batch of them waits. Called where a
    // script is handed a value it made: whatever made it has finished its
    // work, and the script holds the new value.
    static void freeCollected();
    // Frees every object whose free waited. Does nothing inside a script call.
    static void flush();
    // Frees waiting for the next flush.
    static int pending() { return static_cast<int>(queue().size() + laterQueue().size() + collected().size()); }

private:
    friend class QXObject;
    static std::uint64_t enterCall();
    static void leaveCall(std::uint64_t outerStart);
    static void markDead(QXObject* object);
    static void deleteNow(QXObject* object);
    // Called by ~QXObject: an owner deleted the object before the flush.
    static void forget(QXObject* object);
    static std::vector<QXObject*>& queue();
    static std::vector<std::function<void()>>& laterQueue();
    // Objects the collector let go of, with the serial of the call they
    // were made in.
    static std::vector<std::pair<QXObject*, std::uint64_t>>& collected();
    // Address -> serial of the call it was made in, for what was made since
    // the outermost running call began.
    static std::unordered_map<const void*, std::uint64_t>& births();

    static int sDepth;
    // Serial of the last call begun, and of the innermost running one.
    static std::uint64_t sLastCall;
    static std::uint64_t sCallStart;
    // freeCollected looks again once this many objects wait.
    static std::size_t sCollectedBatch;
};
