#pragma once

#include <functional>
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
class QXLifetime {
public:
    // Held around every call from the engine into script code.
    class CallScope {
    public:
        CallScope() { ++sDepth; }
        ~CallScope() { --sDepth; }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
    };

    static bool insideCall() { return sDepth > 0; }

    // The script let go of the object (delete, dispose or collection).
    // False, and nothing done, for an object that is not the script's to
    // free: a service, or one whose holder will not let it go
    // (QXObject::releaseHeld).
    static bool letGo(QXObject* object);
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
    // Frees every object whose free waited. Does nothing inside a script call.
    static void flush();
    // Frees waiting for the next flush.
    static int pending() { return static_cast<int>(queue().size() + laterQueue().size()); }

private:
    friend class QXObject;
    static void markDead(QXObject* object);
    // Called by ~QXObject: an owner deleted the object before the flush.
    static void forget(QXObject* object);
    static std::vector<QXObject*>& queue();
    static std::vector<std::function<void()>>& laterQueue();

    static int sDepth;
};
