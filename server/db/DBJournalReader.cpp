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
    mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mFd < 0) {
        if (errno == ENOENT)
            return Status::Missing;
        error = "cannot open " + path + ": " + std::strerror(errno);
        return Status::Failed;
    }
    struct stat st {};
    if (::fstat(mFd, &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return Status::Failed;
    }
    mFileSize = static_cast<uint64_t>(st.st_size);
    if (!fill(DBJournalFrame::kHeaderSize) || !DBJournalFrame::readHeader(mWindow.data(), mWindow.size(), mHeader)) {
        error = path + " has no journal header";
        return Status::NoHeader;
    }
    rewind();
    return Status::Ok;
}

void DBJournalReader::rewind()
{
    // Records are opened where they lie in the window: it is read again.
    mWindow.clear();
    mWindowStart = 0;
    mPos = DBJournalFrame::kHeaderSize;
    mRecordStart = mPos;
    mEnd = End::Clean;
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
        if (r <= 0)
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
    if (!fill(DBJournalFrame::kFrameHeaderSize)) {
        mEnd = End::Torn;
        return false;
    }
    uint32_t length = 0;
    uint32_t crc = 0;
    DBJournalFrame::readFrameHeader(mWindow.data() + (mPos - mWindowStart), length, crc);
    if (length > DBJournalFrame::kMaxPayload) {
        mEnd = End::Damaged;
        return false;
    }
    if (mPos + DBJournalFrame::kFrameHeaderSize + length > mFileSize) {
        mEnd = End::Torn;
        return false;
    }
    mPos += DBJournalFrame::kFrameHeaderSize;
    if (!fill(length)) {
        mPos = mRecordStart;
        mEnd = End::Damaged;
        return false;
    }
    // Opened in place: each record's bytes are read once per pass.
    uint8_t* stored = mWindow.data() + (mPos - mWindowStart);
    mPos += length;
    const std::string_view payload(reinterpret_cast<const char*>(stored), length);
    bool ok = DBJournalFrame::openPayload(stored, length, crc);
    if (ok && peekOnly)
        ok = DBJournalRecord::peek(payload, record.kind, record.seq);
    else if (ok)
        ok = record.decode(payload);
    if (!ok) {
        mPos = mRecordStart;
        mEnd = End::Damaged;
        return false;
    }
    return true;
}
