#pragma once

#include "server/db/DBJournal.h"
#include "server/db/DBLoader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class DBValue;

// What keeps one connected database's files short: its journal folded into
// the database file when asked (reading the file and the journal on its
// own, so the store's tree is never touched and the store's thread never
// waits for a fold), and flushed to the disk about once a second while
// changes arrive. The work runs on the process's one fold thread
// (DBFoldThread), which serves every connected database; a save runs on the
// caller's thread. Made at the store's connect, retired when the store lets
// the database go.
class DBFoldWorker {
public:
    DBFoldWorker(std::string name, DBLoader::Paths paths, std::shared_ptr<DBJournal> journal);
    DBFoldWorker(const DBFoldWorker&) = delete;
    DBFoldWorker& operator=(const DBFoldWorker&) = delete;

    // Asks for a fold of everything appended so far, unless one runs, one
    // is asked for already or the last failed a moment ago; answers whether
    // it asked (the fold thread is then to be woken). Takes no memory.
    bool requestFold() noexcept;
    // On the fold thread: the fold, when one was asked for.
    void foldIfAsked();
    // On the fold thread: flushes the journal's appended records.
    void flush();
    // The database is let go: a running fold is stopped between its steps
    // and waited for, and nothing is folded or flushed from now on.
    void retire() noexcept;
    // Writes the tree (the store's own, current to the last record) as the
    // database file now, on the calling thread, once a running fold is
    // done. False with the reason.
    bool saveNow(const DBValue& root, std::string& error);
    // The same at a stop: a running fold is stopped between its steps
    // rather than waited for, and the journal goes once the file landed,
    // so the database rests as its file alone.
    bool saveLast(const DBValue& root, std::string& error);

    // Folds finished and failed so far (tests and the benchmark).
    int foldsDone() const { return mFoldsDone.load(std::memory_order_acquire); }
    int foldsFailed() const { return mFoldsFailed.load(std::memory_order_acquire); }
    bool idle() const;
    // Waits until no fold runs or is asked for; false on time-out.
    bool waitIdle(std::chrono::milliseconds timeout) const;

    // How long folds rest after one failed (it doubles up to the cap).
    static constexpr std::chrono::seconds kFirstRetry{5};
    static constexpr std::chrono::seconds kLastRetry{300};

private:
    bool fold(std::string& error);
    // Writes the encoded file and starts the journal over (removes it, when
    // `last`); the steps a fold and a save share once the bytes exist.
    bool land(const std::vector<uint8_t>& bytes, const DBJournal::Mark& mark, bool last, std::string& error);
    // Encodes the tree and lands it, with the fold's thread kept out.
    bool saveTree(const DBValue& root, bool last, std::string& error);

    const std::string mName;
    const DBLoader::Paths mPaths;
    const std::shared_ptr<DBJournal> mJournal;

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    bool mRequested = false;
    bool mBusy = false;
    bool mRetired = false;
    std::chrono::steady_clock::time_point mRestUntil{};
    std::chrono::seconds mRest = kFirstRetry;
    // Read by a fold between its steps.
    std::atomic<bool> mCancel{false};
    std::atomic<int> mFoldsDone{0};
    std::atomic<int> mFoldsFailed{0};
};
