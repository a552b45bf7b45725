#include "server/db/DBJournalReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBlock = size_t(1) << 20;

}  // namespace

DBJournalReader::~DBJournalReader()
{
    if (mFd >= 0)
        ::close(mFd);
}

DBJournalReader::Status DBJournalReader::open(const std::string& path, std::string& error)
{
    mPath = path;
    mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mFd < 0) {
        if (errno == ENOENT)
            return Status::Missing;
        error = "cannot open " + path + ": " + std::strerror(errno);
        return Status::Failed;
    }
    if (!refresh(error))
        return Status::Failed;
    mPos = 0;
    const size_t head = static_cast<size_t>(std::min<uint64_t>(mFileSize, DBJournalFrame::kMaxHeaderSize));
    const bool filled = head > 0 && fill(head);
    if (!mError.empty()) {
        error = mError;
        return Status::Failed;
    }
    if (!filled || !DBJournalFrame::readHeader(mWindow.data(), mWindow.size(), mHeader)) {
        error = path + " has no journal header";
        return Status::NoHeader;
    }
    rewind();
    return Status::Ok;
}

bool DBJournalReader::refresh(std::string& error)
{
    struct stat st {};
    if (::fstat(mFd, &st) != 0) {
        error = "cannot read " + mPath + ": " + std::strerror(errno);
        return false;
    }
    mFileSize = static_cast<uint64_t>(st.st_size);
    return true;
}

void DBJournalReader::rewind()
{
    // Records are opened where they lie in the window: it is read again.
    mWindow.clear();
    mWindowStart = 0;
    mPos = mHeader.size;
    mRecordStart = mPos;
    mLastSeq = 0;
    mEnd = End::Clean;
    mError.clear();
}

bool DBJournalReader::fill(size_t n)
{
    if (mPos + n > mFileSize)
        return false;
    if (mPos >= mWindowStart && mPos + n <= mWindowStart + mWindow.size())
        return true;
    mWindowStart = mPos;
    // A block at a time, but never past the end: a short journal costs its
    // own bytes.
    mWindow.resize(std::max<uint64_t>(n, std::min<uint64_t>(kBlock, mFileSize - mPos)));
    size_t got = 0;
    while (got < mWindow.size()) {
        const ssize_t r = ::pread(mFd, mWindow.data() + got, mWindow.size() - got, static_cast<off_t>(mPos + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            // Not the end of the journal: what lies past here is unknown.
            mError = "cannot read " + mPath + ": " + std::strerror(errno);
            mWindow.clear();
            return false;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    mWindow.resize(got);
    return got >= n;
}

bool DBJournalReader::next(DBJournalRecord& record, bool peekOnly)
{
    if (mEnd != End::Clean || mPos == mFileSize)
        return false;
    mRecordStart = mPos;
    auto stop = [this](End end) {
        mPos = mRecordStart;
        mEnd = mError.empty() ? end : End::Failed;
        return false;
    };
    if (!fill(DBJournalFrame::kFrameHeaderSize))
        return stop(End::Torn);
    uint32_t length = 0;
    uint32_t crc = 0;
    DBJournalFrame::readFrameHeader(mWindow.data() + (mPos - mWindowStart), length, crc);
    if (length > DBJournalFrame::kMaxPayload)
        return stop(End::Damaged);
    if (mPos + DBJournalFrame::kFrameHeaderSize + length > mFileSize)
        return stop(End::Torn);
    mPos += DBJournalFrame::kFrameHeaderSize;
    if (!fill(length))
        return stop(End::Damaged);
    // Opened in place: each record's bytes are read once per pass.
    uint8_t* stored = mWindow.data() + (mPos - mWindowStart);
    mPos += length;
    const std::string_view payload(reinterpret_cast<const char*>(stored), length);
    bool ok = DBJournalFrame::openPayload(stored, length, crc);
    if (ok && peekOnly)
        ok = DBJournalRecord::peek(payload, record.kind, record.seq);
    else if (ok)
        ok = record.decode(payload);
    // Stamps rise from the header's first: a record stamped again (a
    // journal holding its records twice, or another's appended to it) is
    // no change of this one.
    if (ok)
        ok = record.seq >= mHeader.firstSeq && record.seq > mLastSeq;
    if (!ok)
        return stop(End::Damaged);
    mLastSeq = record.seq;
    return true;
}
