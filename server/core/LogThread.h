#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

#include "server/core/LogFileSlot.h"
#include "server/core/WorkerThread.h"

struct lua_State;

// The log writer: producers queue whole lines into a fixed ring, the writer
// thread stamps them with the local time and appends them to the file of
// their log id, so the logic loop never waits on a file.
class LogThread : public WorkerThread {
public:
    static constexpr int LINE_CAPACITY = 16384;
    static constexpr int RING_CAPACITY = 512;
    static constexpr int SLOT_COUNT = 128;
    static constexpr int MAX_LOG_ID = 32767;
    // Changed files are flushed, and re-opened on request, this often.
    static constexpr int FLUSH_INTERVAL_MS = 1000;

    struct LogEntry {
        int32_t fileId;
        int32_t length;
        char text[LINE_CAPACITY];
    };
    static_assert(std::is_trivially_copyable<LogEntry>::value, "entries live in zero pages from the system");

    using CalendarClock = std::function<time_t()>;

    // calendar: the source of stamps and rotation times (time() when empty).
    explicit LogThread(CalendarClock calendar = CalendarClock());
    ~LogThread() override;

    // False when the id is out of range or already has a file (which keeps
    // its first registration), the name is empty or longer than 64 bytes,
    // the header is longer than 512 bytes, or every slot is taken; also,
    // with a line on the error stream, when the name is no path inside the
    // server's folder (ServerFileName::staysInside).
    bool registerLogFile(int id, const char* name, int nameLength, const char* header, int headerLength,
                         int32_t period);
    bool hasFile(int id) const;
    // Where refused names are reported (standard error by default).
    void setErrorStream(FILE* err) { mErr = err; }
    // Registers name (empty header, no rotation) under the lowest id that has
    // no file; the id, or -1.
    int registerFirstFree(const char* name);

    void writeCLog(int id, const char* text);
    // The body of _WriteLuaLog: argument 1 the id, the values from 2 on.
    void writeLuaLog(lua_State* L);
    static void urgentWrite(const char* tag, int id, const char* data, size_t length);

    // Every open file is closed and opened again within about a second.
    void requestReopen() { mReopenRequested.store(true, std::memory_order_release); }
    // The thread drains the ring, flushes and closes every file, and ends.
    void requestStop();

    // True when every queued line has been taken out of the ring.
    bool isDrained() const { return mHead.load(std::memory_order_acquire) == mTail.load(std::memory_order_acquire); }

    void run() override;

    static void registerScriptApi(lua_State* L, LogThread* writer);

private:
    static LogEntry* mapEntries();
    bool ringFull() const;
    // Publishes the entry at head; wakes the writer when it may be waiting.
    void publish(uint32_t head);
    void wakeWriter();
    // Appends the lines queued when it is called; those queued meanwhile
    // wait for the next pass.
    void drain();
    void flushAll();
    void reopenAll();
    void closeAll();

    CalendarClock mCalendar;
    FILE* mErr = stderr;
    // 8 MB of entries in a mapping of their own, zero pages from the
    // system: they become resident as lines pass through them, not at
    // start-up. (The C allocator may hand out a block a freed writer left,
    // already resident, and zero it by hand.)
    struct FreeEntries {
        void operator()(LogEntry* entries) const;
    };
    std::unique_ptr<LogEntry[], FreeEntries> mEntries;
    std::atomic<uint32_t> mHead{0};
    std::atomic<uint32_t> mTail{0};
    std::mutex mProducerLock;
    std::mutex mRegisterLock;
    std::unique_ptr<LogFileSlot[]> mSlots;
    std::unique_ptr<std::atomic<uint8_t>[]> mIdToSlot;
    std::atomic<bool> mReopenRequested{false};
    std::atomic<bool> mStopRequested{false};
    std::mutex mWakeLock;
    std::condition_variable mWake;
};
