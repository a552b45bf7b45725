#include "server/db/DBFoldWorker.h"

#include "server/db/DBCodec.h"
#include "server/db/DBFile.h"
#include "server/db/DBTreeEncoder.h"
#include "server/db/DBValue.h"

#include <algorithm>
#include <cstdio>
#include <exception>

DBFoldWorker::DBFoldWorker(std::string name, DBLoader::Paths paths, std::shared_ptr<DBJournal> journal)
    : mName(std::move(name)), mPaths(std::move(paths)), mJournal(std::move(journal))
{
}

bool DBFoldWorker::requestFold() noexcept
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mRetired || mBusy || mRequested || std::chrono::steady_clock::now() < mRestUntil)
        return false;
    mRequested = true;
    return true;
}

void DBFoldWorker::retire() noexcept
{
    std::unique_lock<std::mutex> lock(mMutex);
    mRetired = true;
    mRequested = false;
    mCancel.store(true, std::memory_order_relaxed);
    mChanged.wait(lock, [this] { return !mBusy; });
    lock.unlock();
    mChanged.notify_all();
}

bool DBFoldWorker::idle() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return !mBusy && !mRequested;
}

bool DBFoldWorker::waitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, timeout, [this] { return !mBusy && !mRequested; });
}

void DBFoldWorker::flush()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRetired)
            return;
    }
    mJournal->flush();
}

void DBFoldWorker::foldIfAsked()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRequested || mRetired)
            return;
        mRequested = false;
        mBusy = true;
    }
    std::string error;
    const bool folded = fold(error);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mBusy = false;
        if (folded) {
            mRest = kFirstRetry;
            mFoldsDone.fetch_add(1, std::memory_order_release);
        } else if (!mCancel.load(std::memory_order_relaxed)) {
            // A fold that cannot land (a full disk) would otherwise start
            // again with every change; the journal keeps the changes.
            std::fprintf(stderr, "database %s not folded (its journal keeps the changes): %s\n", mName.c_str(),
                         error.c_str());
            mRestUntil = std::chrono::steady_clock::now() + mRest;
            mRest = std::min(mRest * 2, kLastRetry);
            mFoldsFailed.fetch_add(1, std::memory_order_release);
        }
    }
    mChanged.notify_all();
}

bool DBFoldWorker::fold(std::string& error)
{
    const DBJournal::Mark mark = mJournal->mark();
    const DBBaseId base = mJournal->base();
    const uint64_t from = mJournal->applyFrom();
    try {
        DBLoadBudget budget;
        DBValue::Ptr root;
        DBBaseId found;
        const DBLoader::FileStatus status = DBLoader::loadFile(mPaths.database, root, found, budget, error);
        if (status == DBLoader::FileStatus::Missing)
            root = DBValue::makeObject();
        else if (status != DBLoader::FileStatus::Ok)
            return false;
        if (found != base) {
            error = mPaths.database + " is not the file the journal follows";
            return false;
        }
        if (mCancel.load(std::memory_order_relaxed) ||
            !DBLoader::replay(mPaths.journal, from, mark.seq, mark.end, *root, budget, &mCancel, error))
            return false;
        if (mCancel.load(std::memory_order_relaxed))
            return false;
        // One thread: a fold is background work, and the cores belong to
        // the server's loop.
        const DBTreeEncoder::Result encoded = DBTreeEncoder::encode(*root, 1);
        root.reset();
        if (encoded.tooDeep) {
            error = "the tree is nested too deeply";
            return false;
        }
        if (encoded.textSize > DBCodec::kMaxTextSize) {
            error = "the database is too large to be read back";
            return false;
        }
        if (mCancel.load(std::memory_order_relaxed))
            return false;
        return land(encoded.bytes, mark, false, error);
    } catch (const std::exception& e) {
        // Out of memory while building or encoding: the files stay as they
        // were.
        error = e.what();
        return false;
    }
}

bool DBFoldWorker::land(const std::vector<uint8_t>& bytes, const DBJournal::Mark& mark, bool last, std::string& error)
{
    const DBBaseId landed = DBBaseId::of(bytes.data(), bytes.size());
    if (!mJournal->markFolded(landed, mark, error))
        return false;
    if (!DBFile::replace(mPaths.database, mPaths.temporary, bytes, error))
        return false;
    if (last) {
        // The journal says the file holds everything: left behind, it is
        // only read and skipped.
        if (!mJournal->remove(error))
            std::fprintf(stderr, "database %s: its journal stays: %s\n", mName.c_str(), error.c_str());
        return true;
    }
    if (!mJournal->startOver(landed, mark, error)) {
        // The file landed and the journal says so: the next start replays
        // only what came after. The journal just stays longer.
        std::fprintf(stderr, "database %s: its journal was not started over: %s\n", mName.c_str(), error.c_str());
    }
    return true;
}

bool DBFoldWorker::saveNow(const DBValue& root, std::string& error)
{
    {
        // The store's thread is the one that appends: while it waits here
        // nothing is appended, so the mark taken below covers the tree.
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return !mBusy; });
        mRequested = false;
        mBusy = true;
    }
    return saveTree(root, false, error);
}

bool DBFoldWorker::saveLast(const DBValue& root, std::string& error)
{
    {
        // A fold in progress works from the files towards what the tree
        // already holds: it is stopped at its next step instead of waited
        // for, so the stop costs one encoding of the tree.
        std::unique_lock<std::mutex> lock(mMutex);
        mRequested = false;
        mCancel.store(true, std::memory_order_relaxed);
        mChanged.wait(lock, [this] { return !mBusy; });
        mCancel.store(false, std::memory_order_relaxed);
        mBusy = true;
    }
    return saveTree(root, true, error);
}

bool DBFoldWorker::saveTree(const DBValue& root, bool last, std::string& error)
{
    bool saved = false;
    try {
        const DBJournal::Mark mark = mJournal->mark();
        const DBTreeEncoder::Result encoded = DBTreeEncoder::encode(root);
        if (encoded.tooDeep)
            error = "the tree is nested too deeply";
        else if (encoded.textSize > DBCodec::kMaxTextSize)
            error = "the database is too large to be read back";
        else
            saved = land(encoded.bytes, mark, last, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mBusy = false;
    }
    mChanged.notify_all();
    return saved;
}
