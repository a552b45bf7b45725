#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/QXAnimatable.h"

class QXContext;
class QXFunctionCall;
class QXScheduler;

// Keeps device memory bounded: every drawing path touches what it draws, and
// a repeating check releases the device objects of whatever was not drawn for
// a minute (the object stays and uploads again when next drawn). Uploads
// queued while a frame is in flight are done one per load step, and the
// reset of a device that loses its objects releases everything tracked, the
// compiled programs and the 2D path's static buffers (a device that keeps
// them through the reset loses nothing to release).
class QXFreeGPUManager : public QXAnimatable {
public:
    static constexpr int kPurgeIntervalMs = 10000;
    static constexpr int kIdleLimitMs = 60000;

    static QXFreeGPUManager* instance();

    void touch(QXObject* resource);
    void addPending(QXObject* resource);
    void remove(QXObject* resource);
    // Removes a resource that is going away, when the manager still exists.
    static void forget(QXObject* resource);
    // Releases every tracked resource, the programs and the static buffers.
    void dispose() override;
    // One upload, or the move of an uploaded resource into the tracked map;
    // false when nothing is pending.
    bool loadStep() override;

    void purgeIdle(void* arg);
    void onContextLost(void* event);

    bool isTracked(QXObject* resource) const { return mTracked.count(resource) != 0; }
    bool isPending(QXObject* resource) const { return mPending.count(resource) != 0; }
    const std::map<QXObject*, int64_t>& getTracked() const { return mTracked; }
    const std::set<QXObject*>& getPending() const { return mPending; }
    QXFunctionCall* getPurgeCall() const { return mPurgeCall; }

    ~QXFreeGPUManager() override;

private:
    QXFreeGPUManager();
    // Follows the current context: a new device (after a restart or in
    // tests) gets the loss listener again.
    void listenToContext();
    // The scheduler's running time in whole milliseconds, 64 bits wide: a
    // clock run past the int range (weeks of play, or a script's speed-up)
    // still tells an idle resource from a fresh one.
    int64_t now() const;
    // One line a new failure; the same one again (every frame) is not
    // repeated.
    void reportUploadFailure(const char* what);

    std::map<QXObject*, int64_t> mTracked;
    std::set<QXObject*> mPending;
    QXFunctionCall* mPurgeCall = nullptr;
    // The scheduler the call runs in; a new scheduler (a restart, a test)
    // gets a call of its own.
    QXWeakRef<QXScheduler> mPurgeScheduler;
    QXWeakRef<QXContext> mListenedContext;
    std::string mLastUploadFailure;
};
