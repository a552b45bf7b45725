#pragma once

#include <sys/types.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

// One log file of the log writer. The registration fields are written once,
// before `used` is released; everything else belongs to the log thread.
//
// Lines are gathered in a buffer of the slot's own and appended about once a
// second. Each append is checked: one that does not land whole (a full disk,
// a file size limit) is cut back to the length the file had before it, so
// the file only ever holds whole lines and no later line runs into a torn
// one; the lines of that append are lost, as lines of a file that cannot be
// opened are.
class LogFileSlot {
public:
    static constexpr int NAME_CAPACITY = 64;
    static constexpr int HEADER_CAPACITY = 512;
    // Lines waiting for the next append; the longest record (header, stamp
    // and a full line) always fits.
    static constexpr size_t BUFFER_CAPACITY = 32 * 1024;

    ~LogFileSlot();

    // Registration side (under the writer's registration lock).
    bool isUsed() const { return mUsed.load(std::memory_order_acquire); }
    void assign(const char* name, int nameLength, const char* header, int headerLength, int32_t period);

    // Log thread side.
    // Opens, or rotates to, the file for now; false when no file is open.
    bool prepare(time_t now);
    void write(const char* stamp, size_t stampLength, const char* text, size_t length);
    // Appends the gathered lines; false when the append failed and was cut
    // back.
    bool flushIfDirty();
    void reopen();
    void close();
    // Appends the bytes to the file open for appending as one record: when
    // they do not all land, the file is cut back to its length before them
    // (leftEmpty, when given, then says whether it is empty). False then.
    static bool appendWhole(int fd, const char* data, size_t length, bool* leftEmpty = nullptr);

    // The file name in use (base name, suffix, ".log").
    const char* fileName() const { return mName; }

private:
    bool openCurrent();
    bool append();
    void put(const char* data, size_t length);

    std::atomic<bool> mUsed{false};
    bool mDirty = false;
    bool mEmpty = true;
    int32_t mPeriod = 0;
    int32_t mNameLength = 0;
    int32_t mHeaderLength = 0;
    int32_t mLastRotation = 0;
    bool mRotated = false;
    int mFd = -1;
    std::unique_ptr<char[]> mBuffer;
    size_t mBuffered = 0;
    char mHeader[HEADER_CAPACITY] = {};
    char mName[NAME_CAPACITY] = {};
};
