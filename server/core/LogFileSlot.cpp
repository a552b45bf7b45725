#include "server/core/LogFileSlot.h"

#include <sys/stat.h>
#include <cstring>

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
    mUsed.store(true, std::memory_order_release);
}

bool LogFileSlot::openCurrent()
{
    mFile = std::fopen(mName, "ab");
    if (!mFile)
        return false;
    struct stat info {};
    mEmpty = fstat(fileno(mFile), &info) == 0 && info.st_size == 0;
    return true;
}

bool LogFileSlot::prepare(time_t now)
{
    if (mPeriod <= 0) {
        if (mFile)
            return true;
        if (mNameLength + 4 >= NAME_CAPACITY)
            return false;
        std::memcpy(mName + mNameLength, ".log", 5);
        return openCurrent();
    }
    const int32_t now32 = static_cast<int32_t>(now);
    if (mRotated && static_cast<int64_t>(now32) < static_cast<int64_t>(mLastRotation) + mPeriod)
        return mFile != nullptr;
    mRotated = true;
    mLastRotation = now32;
    close();
    struct tm local {};
    localtime_r(&now, &local);
    char suffix[32];
    const size_t suffixLength = std::strftime(suffix, sizeof suffix, "_%Y-%m-%d-%H-%M", &local);
    // Suffix, ".log" and the terminator must all fit, or the file stays closed.
    if (suffixLength == 0 || mNameLength + suffixLength + 5 > static_cast<size_t>(NAME_CAPACITY))
        return false;
    std::memcpy(mName + mNameLength, suffix, suffixLength);
    std::memcpy(mName + mNameLength + suffixLength, ".log", 5);
    return openCurrent();
}

void LogFileSlot::write(const char* stamp, size_t stampLength, const char* text, size_t length)
{
    if (!mFile)
        return;
    if (mEmpty && mHeaderLength > 0)
        std::fwrite(mHeader, 1, static_cast<size_t>(mHeaderLength), mFile);
    std::fwrite(stamp, 1, stampLength, mFile);
    std::fwrite(text, 1, length, mFile);
    mEmpty = false;
    mDirty = true;
}

void LogFileSlot::flushIfDirty()
{
    if (mFile && mDirty) {
        mDirty = false;
        std::fflush(mFile);
    }
}

void LogFileSlot::reopen()
{
    if (!mFile)
        return;
    std::fclose(mFile);
    mFile = nullptr;
    openCurrent();
}

void LogFileSlot::close()
{
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    mDirty = false;
}
