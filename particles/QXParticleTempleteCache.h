#pragma once

#include <cstddef>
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
//
// All recordings together hold at most byteLimit() bytes (their frames and
// device pages): a recording is admitted with what it may hold once
// recorded to the end, and settles at what it holds when it ends. A file
// that does not fit is not recorded, and its systems simulate it live.
// Entries are keyed by the url with its "." and empty folders taken out, so
// that one file named two ways is recorded once.
class QXParticleTempleteCache : public QXObject {
public:
    static constexpr size_t kDefaultByteLimit = size_t{256} << 20;

    static QXParticleTempleteCache& instance();
    // The key of a url: "." folders, doubled slashes and a folder followed
    // by ".." taken out of a local path (downloads keep theirs as written).
    static std::string keyOf(const std::string& url);

    ~QXParticleTempleteCache() override;

    // The recording for the url; one whose master went before it ended
    // leaves the cache here, so the next system to load the file records it
    // afresh.
    QXParticleTemplete* find(const std::string& url);
    // Whether a new recording of that many bytes fits the total; when not,
    // one line says so (once until a recording fits again).
    bool mayHold(size_t bytes, const std::string& url);
    // Stores the recording (which must be recording) under the url with the
    // bytes it may hold, and queues it for its steps.
    void add(const std::string& url, QXParticleTemplete* templete, size_t bytes = 0);
    // The recording's share becomes that many bytes: always when it shrinks,
    // when it grows only within the total (false, and no change, past it).
    bool charge(QXParticleTemplete* templete, size_t bytes);
    // The recording's share covers that many bytes (grown within the total
    // when it does not yet); false past the total.
    bool cover(QXParticleTemplete* templete, size_t bytes);
    // Takes the recording out of the cache and the queue and gives back the
    // cache's count.
    void remove(QXParticleTemplete* templete);
    // Recordings that only the cache holds and that were not used for more
    // than idleMs before nowMs lose their frames and leave the cache.
    void purge(int nowMs, int idleMs);
    // Every entry out (tests start from an empty cache).
    void clear();

    size_t size() const { return mEntries.size(); }
    size_t heldBytes() const { return mBytes; }
    size_t byteLimit() const { return mByteLimit; }
    void setByteLimit(size_t bytes) { mByteLimit = bytes; }
    std::vector<std::string> urls() const;

    int stepPriority() override { return -1; }
    bool loadStep() override;
    bool isLoaded() override;

private:
    QXParticleTempleteCache() = default;
    void queueStep();

    std::map<std::string, QXParticleTemplete*> mEntries;
    struct Held {
        std::string key;
        size_t bytes = 0;
    };
    // The key and share of each entry's recording: a removal finds its
    // entry without walking the cache, so a purge of many costs each the
    // same.
    std::map<QXParticleTemplete*, Held> mUrls;
    size_t mBytes = 0;
    size_t mByteLimit = kDefaultByteLimit;
    bool mRefusing = false;
    // Recordings still recording, served in turns from mNext; one that left
    // the cache is passed over and dropped at the next look.
    std::vector<QXWeakRef<QXParticleTemplete>> mRecording;
    size_t mNext = 0;
};
