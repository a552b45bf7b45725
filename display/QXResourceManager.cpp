#include "display/QXResourceManager.h"

#include <map>
#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "core/QXDisposePool.h"
#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"
#include "core/ScriptNumber.h"
#include "render/QXTexture.h"
#include "render/QXTextureSources.h"

namespace {

template <class T>
void purgeTable(QXAssets& assets, std::map<std::string, T*>& table, int now)
{
    // Disposing may reach the asset queue: collect first, then act.
    std::vector<std::string> idle;
    for (const auto& entry : table) {
        QXObject* resource = entry.second;
        if (resource && resource->heldCount() <= QXResourceManager::kRefCountLimit &&
            now - resource->lastUseMs > QXResourceManager::kIdleLimitMs)
            idle.push_back(entry.first);
    }
    for (const std::string& url : idle) {
        auto found = table.find(url);
        if (found == table.end())
            continue;
        QXObject* resource = found->second;
        assets.forgetUrl(url);
        // The queue's share of the file bytes: whoever drops the last one
        // announces them, so script values of them read nil.
        assets.ByteArrays.erase(url);
        table.erase(found);
        if (!resource)
            continue;
        resource->dispose();
        // Images count the textures they draw, so one only the queue counted
        // is drawn by nothing: it goes, and with it the file bytes it kept
        // for uploading again. Script values of it read nil afterwards.
        if (auto* texture = dynamic_cast<QXTexture*>(static_cast<QXObject*>(resource))) {
            QXTextureSources::forget(texture);
            QXDisposePool::instance()->add(texture);
            continue;
        }
        // Meshes, skeletons and packs are the queue's too once out of its
        // table: it frees them now, or a pack once its step load is done.
        assets.releaseResource(resource);
    }
}

}  // namespace

QXResourceManager* QXResourceManager::instance()
{
    static QXResourceManager manager;
    manager.ensureRunning();
    return &manager;
}

QXResourceManager::~QXResourceManager()
{
    delete mPurgeCall;
}

void QXResourceManager::ensureRunning()
{
    QXScheduler* scheduler = QXScheduler::instance();
    if (mPurgeCall && mPurgeScheduler.get() == scheduler)
        return;
    delete mPurgeCall;
    mPurgeCall = nullptr;
    mPurgeScheduler = scheduler;
    if (scheduler)
        mPurgeCall = scheduler->repeatCall(QXFunction::fromMethod(this, &QXResourceManager::purge), kPurgeIntervalMs, 0,
                                           nullptr);
}

void QXResourceManager::purge(void*)
{
    QXAssets* assets = QXAssets::instance;
    QXScheduler* scheduler = QXScheduler::instance();
    if (!assets || !scheduler)
        return;
    const int now = ScriptNumber::toInteger<int>(scheduler->getRunningTime());
    purgeTable(*assets, assets->PackFiles, now);
    purgeTable(*assets, assets->Textures, now);
    purgeTable(*assets, assets->Meshes, now);
    purgeTable(*assets, assets->Skeletons, now);
    if (const QXParticleTempleteService* templetes = assets->particleTempletes()) {
        if (templetes->purge)
            templetes->purge(now, kIdleLimitMs);
    }
}
