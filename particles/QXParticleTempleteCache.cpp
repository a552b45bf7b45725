#include "particles/QXParticleTempleteCache.h"

#include <algorithm>

#include "assets/QXStepLoader.h"
#include "particles/QXParticleTemplete.h"

QXParticleTempleteCache& QXParticleTempleteCache::instance()
{
    static QXParticleTempleteCache cache;
    return cache;
}

QXParticleTempleteCache::~QXParticleTempleteCache()
{
    clear();
}

QXParticleTemplete* QXParticleTempleteCache::find(const std::string& url)
{
    auto it = mEntries.find(url);
    if (it == mEntries.end())
        return nullptr;
    if (it->second->isAbandoned()) {
        remove(it->second);
        return nullptr;
    }
    return it->second;
}

void QXParticleTempleteCache::add(const std::string& url, QXParticleTemplete* templete)
{
    if (!templete || url.empty() || mUrls.count(templete) || find(url))
        return;
    mEntries[url] = templete;
    mUrls[templete] = url;
    if (templete->getState() == QXParticleTemplete::RECORDING) {
        mRecording.emplace_back(templete);
        queueStep();
    }
}

void QXParticleTempleteCache::queueStep()
{
    QXStepLoader* loader = QXStepLoader::instance;
    if (!loader)
        return;
    for (const QXWeakRef<QXObject>& step : loader->getSteps()) {
        if (step.get() == this)
            return;
    }
    loader->addStep(this);
}

void QXParticleTempleteCache::remove(QXParticleTemplete* templete)
{
    auto found = mUrls.find(templete);
    if (found == mUrls.end())
        return;
    mEntries.erase(found->second);
    mUrls.erase(found);
    QXParticleTemplete::releaseRef(templete);
}

void QXParticleTempleteCache::purge(int nowMs, int idleMs)
{
    std::vector<QXParticleTemplete*> idle;
    for (const auto& entry : mEntries) {
        QXParticleTemplete* templete = entry.second;
        if (templete->heldCount() <= 1 && nowMs - templete->lastUseMs > idleMs)
            idle.push_back(templete);
    }
    for (QXParticleTemplete* templete : idle) {
        templete->clearFrames();
        remove(templete);
    }
}

void QXParticleTempleteCache::clear()
{
    while (!mEntries.empty())
        remove(mEntries.begin()->second);
    mRecording.clear();
    mNext = 0;
}

std::vector<std::string> QXParticleTempleteCache::urls() const
{
    std::vector<std::string> keys;
    for (const auto& entry : mEntries)
        keys.push_back(entry.first);
    return keys;
}

bool QXParticleTempleteCache::isLoaded()
{
    mRecording.erase(std::remove_if(mRecording.begin(), mRecording.end(),
                                    [this](const QXWeakRef<QXParticleTemplete>& t) {
                                        return !t || t->isLoaded() || !mUrls.count(t.get());
                                    }),
                     mRecording.end());
    return mRecording.empty();
}

bool QXParticleTempleteCache::loadStep()
{
    if (isLoaded())
        return false;
    if (mNext >= mRecording.size())
        mNext = 0;
    QXParticleTemplete* templete = mRecording[mNext].get();
    ++mNext;
    // A recording that cannot go on (its master went) leaves the cache; the
    // next system to load its file records it afresh.
    if (!templete->loadStep())
        remove(templete);
    return true;
}
