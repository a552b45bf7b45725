#include "render/QXFreeGPUManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "core/QXEvent.h"
#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"
#include "render/QXContext.h"
#include "render/QXProgramCache.h"
#include "render/QXRenderError.h"
#include "render/QXStaticBuffers.h"
#include "render/QXTexture.h"

namespace {

// The manager while it exists: textures deleted at exit, after the manager,
// must not reach it.
QXFreeGPUManager* sLiveManager = nullptr;

}  // namespace

void QXFreeGPUManager::forget(QXObject* resource)
{
    if (sLiveManager)
        sLiveManager->remove(resource);
}

QXFreeGPUManager* QXFreeGPUManager::instance()
{
    static QXFreeGPUManager manager;
    return &manager;
}

QXFreeGPUManager::QXFreeGPUManager()
{
    sLiveManager = this;
    listenToContext();
}

QXFreeGPUManager::~QXFreeGPUManager()
{
    sLiveManager = nullptr;
    QXContext* context = mListenedContext.get();
    if (context && QXContext::instance == context)
        context->removeEventListener(QXEvent::LOSTED, QXFunction::fromMethod(this, &QXFreeGPUManager::onContextLost));
    if (mPurgeCall)
        delete mPurgeCall;
}

void QXFreeGPUManager::listenToContext()
{
    QXContext* context = QXContext::instance;
    if (!context || context == mListenedContext.get())
        return;
    context->addEventListener(QXEvent::LOSTED, QXFunction::fromMethod(this, &QXFreeGPUManager::onContextLost));
    mListenedContext = context;
}

int64_t QXFreeGPUManager::now() const
{
    QXScheduler* scheduler = QXScheduler::instance();
    return scheduler ? ScriptNumber::toInteger<int64_t>(scheduler->getRunningTime()) : 0;
}

void QXFreeGPUManager::touch(QXObject* resource)
{
    if (!resource)
        return;
    listenToContext();
    const int64_t time = now();
    // The field the asset purge reads is an int: it saturates there.
    resource->lastUseMs = static_cast<int>(std::clamp<int64_t>(time, INT_MIN, INT_MAX));
    mTracked[resource] = time;
    QXScheduler* scheduler = QXScheduler::instance();
    if (mPurgeCall && mPurgeScheduler.get() != scheduler) {
        delete mPurgeCall;
        mPurgeCall = nullptr;
    }
    if (!mPurgeCall && scheduler) {
        mPurgeCall = scheduler->repeatCall(QXFunction::fromMethod(this, &QXFreeGPUManager::purgeIdle), kPurgeIntervalMs,
                                           0, nullptr);
        mPurgeScheduler = scheduler;
    }
}

void QXFreeGPUManager::addPending(QXObject* resource)
{
    if (resource)
        mPending.insert(resource);
}

void QXFreeGPUManager::remove(QXObject* resource)
{
    mTracked.erase(resource);
    mPending.erase(resource);
}

void QXFreeGPUManager::purgeIdle(void*)
{
    const int64_t time = now();
    for (auto it = mTracked.begin(); it != mTracked.end();) {
        if (time - it->second > kIdleLimitMs) {
            QXObject* resource = it->first;
            it = mTracked.erase(it);
            resource->releaseGPU();
        } else {
            ++it;
        }
    }
    if (mTracked.empty() && mPurgeCall) {
        // One firing left: the scheduler deletes the call right after this
        // one, so no stopped call lingers.
        mPurgeCall->repeatCount = 1;
        mPurgeCall = nullptr;
    }
}

bool QXFreeGPUManager::loadStep()
{
    if (mPending.empty())
        return false;
    QXObject* resource = *mPending.begin();
    // The uploads run in the frame's advance, not its draw: a device call
    // refused here (a buffer lock) costs this upload only. The resource
    // leaves the pending set, and its next draw asks for the upload again.
    try {
        if (!resource->hasGPU() && resource->uploadGPU())
            return true;
    } catch (const QXRenderError& error) {
        reportUploadFailure(error.what());
    }
    mPending.erase(mPending.begin());
    touch(resource);
    return true;
}

void QXFreeGPUManager::reportUploadFailure(const char* what)
{
    if (mLastUploadFailure == what)
        return;
    mLastUploadFailure = what;
    std::fprintf(stderr, "upload not done: %s\n", what);
    std::fflush(stderr);
}

void QXFreeGPUManager::dispose()
{
    // Releasing may reach code that touches or removes: walk a copy.
    std::vector<QXObject*> resources;
    resources.reserve(mTracked.size());
    for (const auto& entry : mTracked)
        resources.push_back(entry.first);
    mTracked.clear();
    for (QXObject* resource : resources)
        resource->releaseGPU();
    QXProgramCache::instance()->dispose();
    releaseStaticQuadBuffers();
}

void QXFreeGPUManager::onContextLost(void* arg)
{
    // A device that keeps its objects through the reset loses nothing to
    // release: letting everything go would only decode and upload every
    // texture shown again in the next frame.
    auto* event = static_cast<QXEvent*>(arg);
    auto* context = event ? dynamic_cast<QXContext*>(event->getTarget()) : nullptr;
    if (context && context->keepsObjectsOnReset())
        return;
    dispose();
}
