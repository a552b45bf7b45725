/*
 * Keeps particle recordings under a normalised url, counts their bytes against one limit and
 * drives the unfinished ones step by step. add writes a recording into both maps: mEntries finds
 * it by key, mUrls gives its key and byte share by pointer. The two maps and mBytes, the sum of
 * the shares, must change together, and entries leave through remove. loadStep serves one
 * unfinished recording per call, in turn.
 */
#include "particles/QXParticleTempleteCache.h"

#include <algorithm>
#include <cstdio>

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

// The key is rebuilt from the parts that survive, so "a/./b//../c.xml" collects a and b, ".."
// takes b off again, and "a/c.xml" is left. A relative path keeps its leading ".." parts; an
// absolute one drops them at the root.
std::string QXParticleTempleteCache::keyOf(const std::string& url)
{
    if (url.compare(0, 4, "http") == 0 || url.find('/') == std::string::npos)
        return url;
    // Backslashes are left alone: in a double-byte code page one may be the
    // second byte of a character rather than a folder's end.
    const bool absolute = url[0] == '/';
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= url.size()) {
        size_t end = url.find('/', at);
        if (end == std::string::npos)
            end = url.size();
        const std::string part = url.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string key = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            key += '/';
        key += parts[i];
    }
    return key.empty() ? url : key;
}

QXParticleTemplete* QXParticleTempleteCache::find(const std::string& url)
{
    auto it = mEntries.find(keyOf(url));
    if (it == mEntries.end())
        return nullptr;
    if (it->second->isAbandoned()) {
        remove(it->second);
        return nullptr;
    }
    return it->second;
}

bool QXParticleTempleteCache::mayHold(size_t bytes, const std::string& url)
{
    // Tested by subtraction, once bytes is known to be within the limit, so nothing can wrap
    // around. Nothing is reserved here; add does the counting.
    if (bytes <= mByteLimit && mBytes <= mByteLimit - bytes) {
        mRefusing = false;
        return true;
    }
    if (!mRefusing)
        std::printf(
            "PARTICLE_WARNING: %s would pass the %zu bytes all particle recordings may hold (%zu held); "
            "simulated live\n",
            url.c_str(), mByteLimit, mBytes);
    mRefusing = true;
    return false;
}

bool QXParticleTempleteCache::charge(QXParticleTemplete* templete, size_t bytes)
{
    auto found = mUrls.find(templete);
    if (found == mUrls.end())
        return false;
    size_t& share = found->second.bytes;
    // Only growth is tested, so a shrink passes even when the total is over the limit. With a
    // limit of 100, 90 held and a share of 30, a new share of 40 just fits and 45 is refused.
    if (bytes > share && (bytes - share > mByteLimit || mBytes > mByteLimit - (bytes - share)))
        return false;
    mBytes = mBytes - share + bytes;
    share = bytes;
    return true;
}

bool QXParticleTempleteCache::cover(QXParticleTemplete* templete, size_t bytes)
{
    auto found = mUrls.find(templete);
    if (found == mUrls.end())
        return false;
    return bytes <= found->second.bytes || charge(templete, bytes);
}

void QXParticleTempleteCache::add(const std::string& url, QXParticleTemplete* templete, size_t bytes)
{
    // find also evicts an abandoned recording under this key, which frees the place for the new
    // one; a usable one there stays.
    if (!templete || url.empty() || mUrls.count(templete) || find(url))
        return;
    const std::string key = keyOf(url);
    mEntries[key] = templete;
    mUrls[templete] = Held{key, bytes};
    mBytes += bytes;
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
    // The key lives in the mUrls entry, so mEntries must be erased before it. The release comes
    // last because it may delete the recording.
    mEntries.erase(found->second.key);
    mBytes -= std::min(mBytes, found->second.bytes);
    mUrls.erase(found);
    QXParticleTemplete::releaseRef(templete);
}

void QXParticleTempleteCache::purge(int nowMs, int idleMs)
{
    std::vector<QXParticleTemplete*> idle;
    // remove erases from mEntries, which would break this loop, so the idle recordings are
    // gathered first. With idleMs 1000, one unused for exactly 1000 ms stays.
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

// Prunes the queue as well as answering; loadStep needs this to find only live, cached recordings
// in it.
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
    // Pruning shifts the queue down under mNext. With A, B, C and mNext at 1, A ending puts C at
    // index 1, so C is served next and B after the wrap to 0.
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
