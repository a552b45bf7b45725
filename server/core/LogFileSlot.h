#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>

// One log file of the log writer. The registration fields are written once,
// before `used` is released; everything else belongs to the log thread.
class LogFileSlot {
public:
    static constexpr int NAME_CAPACITY = 64;
    static constexpr int HEADER_CAPACITY = 512;

    ~LogFileSlot();

    // Registration side (under the writer's registration lock).
    bool isUsed() const { return mUsed.load(std::memory_order_acquire); }
    void assign(const char* name, int nameLength, const char* header, int headerLength, int32_t period);

    // Log thread side.
    // Opens, or rotates to, the file for now; false when no file is open.
    bool prepare(time_t now);
    void write(const char* stamp, size_t stampLength, const char* text, size_t length);
    void flushIfDirty();
    void reopen();
    void close();
    // The file name in use (base name, suffix, ".log").
    const char* fileName() const { return mName; }

private:
    bool openCurrent();

    std::atomic<bool> mUsed{false};
    bool mDirty = false;
    bool mEmpty = true;
    int32_t mPeriod = 0;
    int32_t mNameLength = 0;
    int32_t mHeaderLength = 0;
    int32_t mLastRotation = 0;
    bool mRotated = false;
    FILE* mFile = nullptr;
    char mHeader[HEADER_CAPACITY] = {};
    char mName[NAME_CAPACITY] = {};
};
