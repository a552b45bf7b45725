#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/QXAnimatable.h"
#include "core/QXFunction.h"
#include "core/QXTweenProp.h"

// Drives named numeric properties of one object over a duration in seconds.
// Pooled tweens return to the pool by themselves when they finish. Has no
// record of its own: it answers QXAnimatable's and counts there.
class QXTween : public QXAnimatable {
public:
    static constexpr int TYPE_LINEAR = 0;
    static constexpr int TYPE_SPEEDUP = 1;
    static constexpr int TYPE_SPEEDDOWN = 2;
    static constexpr int TYPE_SINE = 3;
    static constexpr int TYPE_CHANGE = 4;
    static constexpr int TYPE_TARGET = 5;

    explicit QXTween(bool pooled = false);
    // Leaves the pool's lists, so they never hold a deleted tween.
    ~QXTween() override;
    // Leaves the pool's lists and the scheduler at once.
    void detachForDelete() override;

    // Writes each kept prop's start and rate back into props, then copies it.
    // The properties first change in the scheduler tick after this call. A
    // duration that is not finite is taken as 0 (the tween ends at the next
    // tick), and a prop whose end value is not finite is left out: either
    // would write NaN into the target and leave a tween that never ends.
    void start(QXObject* target, QXTweenProp* props, float duration, const QXFunction& onComplete = QXFunction(),
               const QXFunction& onUpdate = QXFunction(), void* data = nullptr);
    void advance(float ms) override;

    static QXTween* fromPool();
    void pushPool();
    // Stops the target's pooled tweens (only those tagged data when data is
    // not null) without callbacks; properties keep their current values.
    static void disposeTween(QXObject* target, void* data);

    // Pooled tweens handed out, and those ready for reuse. Each tween knows
    // its place in them, so leaving either costs the same however many
    // tweens run; leaving the active list moves its last entry into the gap.
    static std::vector<QXTween*>& activeList();
    static std::vector<QXTween*>& freeList();
    // Deletes the idle pooled tweens (process exit, tests).
    static void drainPool();

    // Null while idle and once the target is deleted.
    QXObject* getTarget() const { return target.get(); }
    float getElapsed() const { return elapsed; }
    float getDuration() const { return duration; }
    void* getData() const { return data; }
    bool isPooled() const { return pooled; }
    const std::vector<QXTweenProp::Prop>& getProps() const { return props; }

    // Not owned: a target deleted mid-run stops the tween at its next tick,
    // without callbacks, as disposeTween would have.
    QXWeakRef<QXObject> target;
    std::vector<QXTweenProp::Prop> props;
    float elapsed = 0.0f;
    float duration = 0.0f;
    QXFunction onComplete;
    QXFunction onUpdate;
    bool pooled = false;
    void* data = nullptr;

private:
    static constexpr std::size_t kNowhere = SIZE_MAX;
    // The active pooled tweens of each target (by the address they were
    // started on), for disposeTween.
    using TargetIndex = std::unordered_map<const QXObject*, std::vector<QXTween*>>;
    static TargetIndex& byTarget();

    void leaveActive();
    void leaveFree();
    // Lists the tween under its target while it is active and has one.
    void indexTarget();
    void unindexTarget();

    void stopForLostTarget();
    // The value a TYPE_TARGET prop follows this tick.
    static float followedValue(QXTweenProp::Prop& prop);

    unsigned mRun = 0;  // counts starts, so a restart from onComplete is seen
    // Places in the pool's lists and in the target index; kNowhere outside.
    std::size_t mActiveAt = kNowhere;
    std::size_t mFreeAt = kNowhere;
    // The address the tween is listed under: the target may be gone since.
    const QXObject* mIndexedTarget = nullptr;
    std::size_t mTargetAt = kNowhere;
};
