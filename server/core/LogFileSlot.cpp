/*
 * Names, opens and rotates one log file and gathers its lines in memory between appends. prepare()
 * comes before write(), which copies into the buffer; append() moves the bytes to the file when
 * the buffer would overflow, on a flush, or before reopen() and close() give up the descriptor.
 * While mEmpty is set write() puts the header first, and an append cut back to nothing sets it
 * again.
 */
#include "server/core/LogFileSlot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "core/QXFileWriter.h"

LogFileSlot::~LogFileSlot()
{
    close();
}

void LogFileSlot::assign(const char* name, int nameLength, const char* header, int headerLength, int32_t period)
{
    std::memcpy(mName, name, static_cast<size_t>(nameLength));
    mName[nameLength < NAME_CAPACITY ? nameLength : NAME_CAPACITY - 1] = '\0';
    mNameLength = nameLength;
    if (headerLength > 0)
        std::memcpy(mHeader, header, static_cast<size_t>(headerLength));
    mHeaderLength = headerLength;
    mPeriod = period;
    // Released last, so a thread that sees isUsed() true also sees the fields above.
    mUsed.store(true, std::memory_order_release);
}

bool LogFileSlot::openCurrent()
{
    mFd = ::open(mName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (mFd < 0)
        return false;
    if (!mBuffer)
        mBuffer.reset(new char[BUFFER_CAPACITY]);
    mBuffered = 0;
    struct stat info {};
    mEmpty = fstat(mFd, &info) == 0 && info.st_size == 0;
    return true;
}

bool LogFileSlot::prepare(time_t now)
{
    if (mPeriod <= 0) {
        if (mFd >= 0)
            return true;
        // The longest base name that passes is 59 bytes: 59 + 4 + the terminator = 64.
        if (mNameLength + 4 >= NAME_CAPACITY)
            return false;
        std::memcpy(mName + mNameLength, ".log", 5);
        return openCurrent();
    }
    const int32_t now32 = static_cast<int32_t>(now);
    // Summed in 64 bits, as a large period could overflow 32. After a failed open this keeps
    // returning false until the period is over.
    if (mRotated && static_cast<int64_t>(now32) < static_cast<int64_t>(mLastRotation) + mPeriod)
        return mFd >= 0;
    mRotated = true;
    mLastRotation = now32;
    close();
    struct tm local {};
    localtime_r(&now, &local);
    char suffix[32];
    // The suffix takes 17 bytes, so a rotating base name may have at most 42: 42 + 17 + 5 = 64.
    const size_t suffixLength = std::strftime(suffix, sizeof suffix, "_%Y-%m-%d-%H-%M", &local);
    // Suffix, ".log" and the terminator must all fit, or the file stays closed.
    if (suffixLength == 0 || mNameLength + suffixLength + 5 > static_cast<size_t>(NAME_CAPACITY))
        return false;
    std::memcpy(mName + mNameLength, suffix, suffixLength);
    std::memcpy(mName + mNameLength + suffixLength, ".log", 5);
    return openCurrent();
}

void LogFileSlot::put(const char* data, size_t length)
{
    std::memcpy(mBuffer.get() + mBuffered, data, length);
    mBuffered += length;
}

void LogFileSlot::write(const char* stamp, size_t stampLength, const char* text, size_t length)
{
    if (mFd < 0)
        return;
    // A file that is (again, after a failed append) empty takes the header first.
    auto recordLength = [&] { return (mEmpty ? static_cast<size_t>(mHeaderLength) : 0) + stampLength + length; };
    if (recordLength() > BUFFER_CAPACITY)
        return;
    if (mBuffered + recordLength() > BUFFER_CAPACITY)
        append();
    // Tested after the append above, which may have set mEmpty again.
    if (mEmpty && mHeaderLength > 0)
        put(mHeader, static_cast<size_t>(mHeaderLength));
    put(stamp, stampLength);
    put(text, length);
    mEmpty = false;
    mDirty = true;
}

bool LogFileSlot::appendWhole(int fd, const char* data, size_t length, bool* leftEmpty)
{
    int64_t cutTo = -1;
    if (QXFileWriter::appendWhole(fd, data, length, &cutTo))
        return true;
    if (cutTo >= 0 && leftEmpty)
        *leftEmpty = cutTo == 0;
    return false;
}

bool LogFileSlot::append()
{
    if (mFd < 0 || mBuffered == 0)
        return true;
    const size_t length = mBuffered;
    // Cleared before the outcome is known: lines of a failed append are dropped, not retried.
    mBuffered = 0;
    return appendWhole(mFd, mBuffer.get(), length, &mEmpty);
}

bool LogFileSlot::flushIfDirty()
{
    if (mFd < 0 || !mDirty)
        return true;
    mDirty = false;
    return append();
}

void LogFileSlot::reopen()
{
    if (mFd < 0)
        return;
    // openCurrent() resets the buffer, so waiting lines must go to the old file first.
    append();
    ::close(mFd);
    mFd = -1;
    openCurrent();
}

void LogFileSlot::close()
{
    if (mFd >= 0) {
        append();
        ::close(mFd);
        mFd = -1;
    }
    mDirty = false;
}
