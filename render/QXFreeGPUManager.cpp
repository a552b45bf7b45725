#include "render/QXFreeGPUManager.h"

#include <vector>

#include "core/QXEvent.h"
#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"
#include "render/QXContext.h"
#include "render/QXProgramCache.h"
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
    QXContext* context = listenedContext.get();
    if (context && QXContext::instance == context)
        context->removeEventListener(QXEvent::LOSTED, QXFunction::fromMethod(this, &QXFreeGPUManager::onContextLost));
    if (purgeCall)
        delete purgeCall;
}

void QXFreeGPUManager::listenToContext()
{
    QXContext* context = QXContext::instance;
    if (!context || context == listenedContext.get())
        return;
    context->addEventListener(QXEvent::LOSTED, QXFunction::fromMethod(this, &QXFreeGPUManager::onContextLost));
    listenedContext = context;
}

int QXFreeGPUManager::now() const
{
    QXScheduler* scheduler = QXScheduler::instance();
    return scheduler ? static_cast<int>(scheduler->getRunningTime()) : 0;
}

void QXFreeGPUManager::touch(QXObject* resource)
{
    if (!resource)
        return;
    listenToContext();
    int time = now();
    resource->lastUseMs = time;
    tracked[resource] = time;
    QXScheduler* scheduler = QXScheduler::instance();
    if (purgeCall && purgeScheduler.get() != scheduler) {
        delete purgeCall;
        purgeCall = nullptr;
    }
    if (!purgeCall && scheduler) {
        purgeCall = scheduler->repeatCall(QXFunction::fromMethod(this, &QXFreeGPUManager::purgeIdle),
                                          kPurgeIntervalMs, 0, nullptr);
        purgeScheduler = scheduler;
    }
}

void QXFreeGPUManager::addPending(QXObject* resource)
{
    if (resource)
        pending.insert(resource);
}

void QXFreeGPUManager::remove(QXObject* resource)
{
    tracked.erase(resource);
    pending.erase(resource);
}

void QXFreeGPUManager::purgeIdle(void*)
{
    int time = now();
    for (auto it = tracked.begin(); it != tracked.end();) {
        if (time - it->second > kIdleLimitMs) {
            QXObject* resource = it->first;
            it = tracked.erase(it);
            resource->releaseGPU();
        } else {
            ++it;
        }
    }
    if (tracked.empty() && purgeCall) {
        // One firing left: the scheduler deletes the call right after this
        // one, so no stopped call lingers.
        purgeCall->repeatCount = 1;
        purgeCall = nullptr;
    }
}

bool QXFreeGPUManager::loadStep()
{
    if (pending.empty())
        return false;
    QXObject* resource = *pending.begin();
    if (!resource->hasGPU() && resource->uploadGPU())
        return true;
    pending.erase(pending.begin());
    touch(resource);
    return true;
}

void QXFreeGPUManager::dispose()
{
    // Releasing may reach code that touches or removes: walk a copy.
    std::vector<QXObject*> resources;
    resources.reserve(tracked.size());
    for (const auto& entry : tracked)
        resources.push_back(entry.first);
    tracked.clear();
    for (QXObject* resource : resources)
        resource->releaseGPU();
    QXProgramCache::instance()->dispose();
    releaseStaticQuadBuffers();
}

void QXFreeGPUManager::onContextLost(void*)
{
    dispose();
}
