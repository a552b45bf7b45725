#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/QXObject.h"
#include "core/QXWeakRef.h"

class QXParticleTemplete;

// The process-wide recordings by particle file url, and the one step-loader
// step that records them: each unit of work is one 1/30-s step of the next
// unfinished recording in turn, so several recordings advance side by side
// rather than the newest one holding the loader until it ends.
//
// The cache holds one count on each recording. Entries leave it when their
// master goes before the recording ends, and in the purge; a recording no
// system replays any more is then deleted.
class QXParticleTempleteCache : public QXObject {
public:
    static QXParticleTempleteCache& instance();

    ~QXParticleTempleteCache() override;

    // The recording for the url; one whose master went before it ended
    // leaves the cache here, so the next system to load the file records it
    // afresh.
    QXParticleTemplete* find(const std::string& url);
    // Stores the recording (which must be recording) under the url and
    // queues it for its steps.
    void add(const std::string& url, QXParticleTemplete* templete);
    // Takes the recording out of the cache and the queue and gives back the
    // cache's count.
    void remove(QXParticleTemplete* templete);
    // Recordings that only the cache holds and that were not used for more
    // than idleMs before nowMs lose their frames and leave the cache.
    void purge(int nowMs, int idleMs);
    // Every entry out (tests start from an empty cache).
    void clear();

    size_t size() const { return mEntries.size(); }
    std::vector<std::string> urls() const;

    int stepPriority() override { return -1; }
    bool loadStep() override;
    bool isLoaded() override;

private:
    QXParticleTempleteCache() = default;
    void queueStep();

    std::map<std::string, QXParticleTemplete*> mEntries;
    // The url of each entry's recording: a removal finds its entry without
    // walking the cache, so a purge of many costs each the same.
    std::map<QXParticleTemplete*, std::string> mUrls;
    // Recordings still recording, served in turns from mNext; one that left
    // the cache is passed over and dropped at the next look.
    std::vector<QXWeakRef<QXParticleTemplete>> mRecording;
    size_t mNext = 0;
};
