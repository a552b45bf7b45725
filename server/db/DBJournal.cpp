#include "server/db/DBJournal.h"

#include "core/QXFileWriter.h"
#include "server/db/DBJournalRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string describe(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

// Appends the file's bytes [from, to) to `out`.
bool readRange(const std::string& path, uint64_t from, uint64_t to, std::string& out, std::string& error)
{
    if (to <= from)
        return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = describe("cannot read", path, errno);
        return false;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(to - from));
    size_t got = 0;
    while (got < to - from) {
        const ssize_t r =
            ::pread(fd, &out[at + got], static_cast<size_t>(to - from) - got, static_cast<off_t>(from + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            error = describe("cannot read", path, r < 0 ? errno : EIO);
            ::close(fd);
            out.resize(at);
            return false;
        }
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    return true;
}

void syncFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

DBJournal::DBJournal(std::string path, std::string database, const Position& position)
    : mPath(std::move(path)), mDatabase(std::move(database)), mPosition(position)
{
}

DBJournal::~DBJournal()
{
    if (mFd >= 0) {
        if (mDirty)
            ::fdatasync(mFd);
        ::close(mFd);
    }
}

bool DBJournal::openForAppend(std::string& error)
{
    if (mFd >= 0)
        return true;
    if (mPosition.validEnd == 0) {
        // The first change since the database file was made: the journal
        // is made whole, its header naming that file, before any record.
        DBJournalFrame::Header header;
        header.base = mPosition.base;
        header.firstSeq = mPosition.nextSeq;
        header.database = mDatabase;
        const std::string bytes = DBJournalFrame::header(header);
        if (!QXFileWriter::replace(mPath, bytes, error))
            return false;
        mPosition.validEnd = bytes.size();
        mPosition.headerSize = bytes.size();
        mPosition.applyFrom = mPosition.nextSeq;
    }
    // The journal is an append log of its own: each record lands whole or
    // is cut off again (QXFileWriter::appendWhole), and what a killed
    // process left half-written past the last whole record is cut off here.
    mFd = ::open(mPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (mFd < 0) {
        error = describe("cannot write", mPath, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(mFd, &st) != 0 || (static_cast<uint64_t>(st.st_size) > mPosition.validEnd &&
                                   ::ftruncate(mFd, static_cast<off_t>(mPosition.validEnd)) != 0)) {
        error = describe("cannot write", mPath, errno);
        ::close(mFd);
        mFd = -1;
        return false;
    }
    return true;
}

bool DBJournal::writeLocked(const std::string& bytes, std::string& error)
{
    if (!openForAppend(error))
        return false;
    if (mBroken) {
        if (::ftruncate(mFd, static_cast<off_t>(mPosition.validEnd)) != 0) {
            error = describe("cannot cut off the part of a record at the end of", mPath, errno) +
                    "; no change is taken until it can be";
            return false;
        }
        mBroken = false;
    }
    int64_t cutTo = -1;
    if (!QXFileWriter::appendWhole(mFd, bytes.data(), bytes.size(), &cutTo)) {
        error = describe("cannot write", mPath, errno);
        if (cutTo < 0) {
            mBroken = true;
            error += "; the part written cannot be cut off, so no change is taken until it can be";
        }
        return false;
    }
    mPosition.validEnd += bytes.size();
    mDirty = true;
    return true;
}

bool DBJournal::append(DBJournalRecord& record, std::string& error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    record.seq = mPosition.nextSeq;
    std::string bytes;
    DBJournalFrame::frame(record, bytes);
    if (!writeLocked(bytes, error))
        return false;
    ++mPosition.nextSeq;
    mPosition.pendingBytes += bytes.size();
    return true;
}

DBJournal::Mark DBJournal::mark() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return Mark{mPosition.validEnd, mPosition.nextSeq};
}

uint64_t DBJournal::pendingBytes() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPosition.pendingBytes;
}

DBBaseId DBJournal::base() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPosition.base;
}

uint64_t DBJournal::applyFrom() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPosition.applyFrom;
}

bool DBJournal::dirty() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDirty;
}

bool DBJournal::markFolded(const DBBaseId& base, const Mark& mark, std::string& error)
{
    std::unique_lock<std::mutex> lock(mMutex);
    DBJournalRecord record;
    record.kind = DBJournalRecord::Folded;
    record.seq = mPosition.nextSeq;
    record.base = base;
    record.foldedBelow = mark.seq;
    std::string bytes;
    DBJournalFrame::frame(record, bytes);
    const uint64_t start = mPosition.validEnd;
    if (!writeLocked(bytes, error))
        return false;
    ++mPosition.nextSeq;
    mDirty = false;
    mFoldedStart = start;
    mFoldedEnd = mPosition.validEnd;
    const int fd = mFd;
    lock.unlock();
    // On the disk before the database file is replaced, so that after a
    // power loss the journal never names a file older than the one found.
    // Outside the lock: a sync may take long on a busy disk, and the store's
    // appends go on meanwhile (only this thread replaces the descriptor).
    if (::fdatasync(fd) != 0) {
        error = describe("cannot flush", mPath, errno);
        return false;
    }
    return true;
}

bool DBJournal::startOver(const DBBaseId& base, const Mark& mark, std::string& error)
{
    uint64_t foldedStart = 0;
    uint64_t foldedEnd = 0;
    uint64_t end = 0;
    uint64_t headerSize = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        headerSize = mPosition.headerSize;
        // The file the records since the mark apply to now, whatever
        // happens to the journal's own file below.
        mPosition.base = base;
        mPosition.applyFrom = mark.seq;
        foldedStart = mFoldedStart;
        foldedEnd = mFoldedEnd;
        end = mPosition.validEnd;
    }
    // The new journal: its header, then what was appended since the mark,
    // written and synced without holding the store's appends up. The lock
    // is taken again only for what came meanwhile and the swap.
    DBJournalFrame::Header header;
    header.base = base;
    header.firstSeq = mark.seq;
    header.database = mDatabase;
    std::string bytes = DBJournalFrame::header(header);
    const size_t newHeaderSize = bytes.size();
    // A journal made after the mark holds no record from before it.
    const uint64_t from = std::max<uint64_t>(mark.end, headerSize);
    if (!readRange(mPath, from, foldedStart, bytes, error) || !readRange(mPath, foldedEnd, end, bytes, error))
        return false;
    const std::string next = mPath + ".next";
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = describe("cannot write", next, errno);
        return false;
    }
    auto giveUp = [&](const char* what, int reason) {
        error = describe(what, next, reason);
        ::close(fd);
        ::unlink(next.c_str());
        return false;
    };
    if (!QXFileWriter::writeAll(fd, bytes.data(), bytes.size()))
        return giveUp("cannot write", errno);
    if (::fdatasync(fd) != 0)
        return giveUp("cannot flush", errno);

    // A flush in progress syncs the old descriptor: the swap waits for it
    // (the store's appends do not).
    std::lock_guard<std::mutex> syncing(mSyncMutex);
    std::unique_lock<std::mutex> lock(mMutex);
    std::string rest;
    if (!readRange(mPath, end, mPosition.validEnd, rest, error) ||
        !QXFileWriter::writeAll(fd, rest.data(), rest.size())) {
        mPosition.pendingBytes = mPosition.validEnd - from - (foldedEnd - foldedStart);
        if (error.empty())
            error = describe("cannot write", next, errno);
        ::close(fd);
        ::unlink(next.c_str());
        return false;
    }
    if (::rename(next.c_str(), mPath.c_str()) != 0) {
        mPosition.pendingBytes = mPosition.validEnd - from - (foldedEnd - foldedStart);
        return giveUp("cannot rename", errno);
    }
    if (mFd >= 0)
        ::close(mFd);
    mFd = fd;
    mPosition.validEnd = bytes.size() + rest.size();
    mPosition.headerSize = newHeaderSize;
    mPosition.pendingBytes = mPosition.validEnd - mPosition.headerSize;
    // The new file holds whole records only.
    mBroken = false;
    // What came during the copy is flushed with the next flush; the folder
    // is synced so the rename itself is kept.
    mDirty = true;
    lock.unlock();
    syncFolder(mPath);
    return true;
}

bool DBJournal::remove(std::string& error)
{
    std::lock_guard<std::mutex> syncing(mSyncMutex);
    std::lock_guard<std::mutex> lock(mMutex);
    if (::unlink(mPath.c_str()) != 0 && errno != ENOENT) {
        error = describe("cannot remove", mPath, errno);
        return false;
    }
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mDirty = false;
    mBroken = false;
    // The next change makes a journal anew, naming the file that landed.
    mPosition.validEnd = 0;
    mPosition.headerSize = 0;
    mPosition.pendingBytes = 0;
    mPosition.applyFrom = mPosition.nextSeq;
    syncFolder(mPath);
    return true;
}

bool DBJournal::exists() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPosition.validEnd > 0;
}

bool DBJournal::broken() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBroken;
}

void DBJournal::flush()
{
    // Held through the sync, so the descriptor stays open (a start over
    // replaces it only under this lock); the store's appends take only the
    // other one and go on meanwhile.
    std::lock_guard<std::mutex> syncing(mSyncMutex);
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mDirty || mFd < 0)
            return;
        fd = mFd;
        mDirty = false;
    }
    // A flush that failed is tried again with the next one.
    if (::fdatasync(fd) != 0) {
        std::lock_guard<std::mutex> lock(mMutex);
        mDirty = true;
    }
}
