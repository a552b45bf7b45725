#pragma once

#include <cstddef>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/QXFunction.h"
#include "core/QXWeakRef.h"

class QXAnimatable;
class QXFunctionCall;

// The frame clock. Advances every animatable in its set once per tick and
// fires delayed and repeated calls when due. Additions and removals are
// queued and applied at the start of the next tick, so code running inside a
// tick may change the set freely. Services that keep a call running in "the"
// scheduler hold it weakly: a later scheduler may reuse a freed one's address.
class QXScheduler : public QXWeakTarget {
public:
    struct AnimatableChange {
        QXAnimatable* object;
        bool add;
    };

    // Becomes the instance; the stage owns it.
    QXScheduler();
    ~QXScheduler();
    QXScheduler(const QXScheduler&) = delete;
    QXScheduler& operator=(const QXScheduler&) = delete;

    static QXScheduler* instance() { return sInstance; }

    // One tick of ms milliseconds (already scaled by the speed). A tick that is
    // not finite, or that would carry the running time past every finite
    // value, counts as 0 ms. A tick asked for from inside a tick does
    // nothing: the frame loop alone runs them.
    void advance(float ms);
    // True while a tick runs.
    bool isAdvancing() const { return mAdvancing; }

    void addAnimatable(QXAnimatable* object);
    // Queues the removal; the object is not deleted.
    void removeAnimatable(QXAnimatable* object);
    // In the live set now; queued additions do not count.
    bool hasAnimatable(const QXAnimatable* object) const;

    // The scheduler owns the returned call and deletes it after its last firing.
    QXFunctionCall* repeatCall(const QXFunction& handler, int intervalMs, int repeatCount, void* arg);
    QXFunctionCall* delayCall(const QXFunction& handler, int delayMs, void* arg);

    float getElapsedTime() const { return elapsedTime; }
    double getRunningTime() const { return runningTime; }
    float getSpeed() const { return speed; }
    // A speed that is not finite would make every later tick, and with it the
    // running time, NaN or endless for the rest of the run: it is refused and
    // the speed stays as it was. One past kMaxSpeed either way is taken as
    // kMaxSpeed: a few frames at 2^31 times carried the float running time
    // where a frame no longer moves it, and every timer stayed due on every
    // tick after a usual speed was set again.
    void setSpeed(float value);
    static constexpr float kMaxSpeed = 1000.0f;

    int size() const { return static_cast<int>(mAnimatables.size()); }
    // Queued changes, those of objects forgotten since left out.
    int pendingSize() const { return static_cast<int>(mPending.size() - mDropped); }

    // Called by an animatable's destructor: forgets every reference to it so
    // the scheduler never touches a deleted object.
    void forget(QXAnimatable* object);

    float elapsedTime = 0.0f;
    // In milliseconds, a double: a float stops adding a frame's step once it
    // passes a few days of play, and every timed call stops with it.
    double runningTime = 0.0;
    float speed = 1.0f;

private:
    std::set<QXAnimatable*> mAnimatables;
    std::vector<AnimatableChange> mPending;
    // Objects forgotten while changes were queued, with the queue's length
    // at the time: their entries before it are dropped when the queue is
    // applied. Scanning the queue in forget made a frame that makes and
    // deletes n objects take n^2 steps; a later object at a freed address
    // keeps the entries it queued after the forget.
    std::unordered_map<QXAnimatable*, std::size_t> mForgottenBefore;
    // How many queued changes name each object, and how many were dropped.
    std::unordered_map<QXAnimatable*, std::size_t> mQueuedFor;
    std::size_t mDropped = 0;
    // The set as a sorted array, walked by advance; entries of deleted objects
    // are marked gone so the walk skips them. The addresses themselves stay, so
    // the array remains sorted for the binary search in forget. The next tick
    // merges the set's changes into it and leaves the gone ones out.
    struct WalkEntry {
        QXAnimatable* object;
        bool gone;
    };
    std::vector<WalkEntry> mWalk;
    // The array the next merge writes, swapped in: no allocation a tick.
    std::vector<WalkEntry> mWalkSpare;
    std::size_t mWalkGone = 0;
    bool mAdvancing = false;

    // The snapshot brought up to the set after the queue was applied: the
    // objects touched are those the queue added to it or took from it.
    void updateWalk(std::vector<QXAnimatable*>& touched);

    static QXScheduler* sInstance;
};
