#pragma once

#include "core/QXObject.h"

class QXFunctionCall;
class QXScheduler;

// Frees loaded assets that only the asset queue's tables still hold (count
// at most 1) and that no draw used for three minutes: pack files, textures,
// meshes and skeletons, and the particle recordings. Made on the first mesh draw; from then on it checks
// every 18 s of running time.
class QXResourceManager : public QXObject {
public:
    static constexpr int kPurgeIntervalMs = 18000;
    static constexpr int kIdleLimitMs = 180000;
    static constexpr int kRefCountLimit = 1;

    static QXResourceManager* instance();

    void purge(void* arg = nullptr);
    QXFunctionCall* getPurgeCall() const { return mPurgeCall; }

    ~QXResourceManager() override;

private:
    QXResourceManager() = default;
    // The purge runs in the current scheduler; a new scheduler (a restart,
    // a test) gets a call of its own.
    void ensureRunning();

    QXFunctionCall* mPurgeCall = nullptr;
    QXWeakRef<QXScheduler> mPurgeScheduler;
};
