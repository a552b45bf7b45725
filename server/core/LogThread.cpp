#include "server/core/LogThread.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <lua.hpp>

#include "server/core/ServerArgs.h"
#include "server/core/ServerFileName.h"
#include "server/core/ValueFormatter.h"

LogThread::LogThread(CalendarClock calendar)
    : mCalendar(std::move(calendar)),
      mEntries(mapEntries()),
      mSlots(new LogFileSlot[SLOT_COUNT]),
      mIdToSlot(new std::atomic<uint8_t>[MAX_LOG_ID + 1])
{
    if (!mEntries)
        throw std::bad_alloc();
    if (!mCalendar)
        mCalendar = []() { return std::time(nullptr); };
    for (int i = 0; i <= MAX_LOG_ID; ++i)
        mIdToSlot[i].store(0, std::memory_order_relaxed);
}

LogThread::LogEntry* LogThread::mapEntries()
{
    void* entries =
        ::mmap(nullptr, RING_CAPACITY * sizeof(LogEntry), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return entries == MAP_FAILED ? nullptr : static_cast<LogEntry*>(entries);
}

void LogThread::FreeEntries::operator()(LogEntry* entries) const
{
    ::munmap(entries, RING_CAPACITY * sizeof(LogEntry));
}

LogThread::~LogThread()
{
    requestStop();
    join();
    // A writer that never ran still owes its queued lines to their files.
    if (state() != FINISHED) {
        drain();
        closeAll();
    }
}

bool LogThread::registerLogFile(int id, const char* name, int nameLength, const char* header, int headerLength,
                                int32_t period)
{
    if (id < 0 || id > MAX_LOG_ID)
        return false;
    if (nameLength <= 0 || nameLength > LogFileSlot::NAME_CAPACITY || headerLength < 0 ||
        headerLength > LogFileSlot::HEADER_CAPACITY)
        return false;
    // The name may come from a client's text: a NUL byte would cut ".log"
    // off the path the file is opened by, and ".." or an absolute path would
    // append log lines to the server's scripts or databases.
    const std::string path(name, static_cast<size_t>(nameLength));
    if (!ServerFileName::staysInside(path)) {
        std::fprintf(mErr, "log name \"%s\" is not a file inside the server's folder\n", path.c_str());
        std::fflush(mErr);
        return false;
    }
    std::lock_guard<std::mutex> lock(mRegisterLock);
    if (mIdToSlot[id].load(std::memory_order_relaxed) != 0)
        return false;
    for (int slot = 1; slot < SLOT_COUNT; ++slot) {
        if (mSlots[slot].isUsed())
            continue;
        mSlots[slot].assign(name, nameLength, header, headerLength, period);
        mIdToSlot[id].store(static_cast<uint8_t>(slot), std::memory_order_release);
        return true;
    }
    return false;
}

bool LogThread::hasFile(int id) const
{
    return id >= 0 && id <= MAX_LOG_ID && mIdToSlot[id].load(std::memory_order_acquire) != 0;
}

int LogThread::registerFirstFree(const char* name)
{
    for (int id = 0; id <= MAX_LOG_ID; ++id) {
        if (hasFile(id))
            continue;
        return registerLogFile(id, name, static_cast<int>(std::strlen(name)), "", 0, 0) ? id : -1;
    }
    return -1;
}

void LogThread::requestStop()
{
    mStopRequested.store(true, std::memory_order_release);
    wakeWriter();
}

void LogThread::wakeWriter()
{
    std::lock_guard<std::mutex> lock(mWakeLock);
    mWake.notify_one();
}

void LogThread::publish(uint32_t head)
{
    // The writer only waits on an empty ring, so only a line that lands in
    // an empty ring needs to wake it. Sequentially consistent on both sides:
    // the store of head and the load of tail must not pass each other, or
    // both sides could miss the other's step and the line would wait.
    mHead.store((head + 1) % RING_CAPACITY, std::memory_order_seq_cst);
    if (mTail.load(std::memory_order_seq_cst) == head)
        wakeWriter();
}

bool LogThread::ringFull() const
{
    const uint32_t head = mHead.load(std::memory_order_relaxed);
    return (head + 1) % RING_CAPACITY == mTail.load(std::memory_order_acquire);
}

void LogThread::writeCLog(int id, const char* text)
{
    const size_t n = std::strlen(text);
    std::lock_guard<std::mutex> lock(mProducerLock);
    if (ringFull()) {
        urgentWrite("WriteCLog log null", id, text, n);
        return;
    }
    if (n + 1 > static_cast<size_t>(LINE_CAPACITY)) {
        urgentWrite("WriteCLog msgLen exceed", id, text, n);
        return;
    }
    const uint32_t head = mHead.load(std::memory_order_relaxed);
    LogEntry& entry = mEntries[head];
    entry.fileId = id;
    std::memcpy(entry.text, text, n);
    entry.text[n] = '\n';
    entry.length = static_cast<int32_t>(n + 1);
    publish(head);
}

void LogThread::writeLuaLog(lua_State* L)
{
    const int id = ServerArgs::checkInt(L, 1);
    std::lock_guard<std::mutex> lock(mProducerLock);
    int written = 0;
    if (!ringFull()) {
        const uint32_t head = mHead.load(std::memory_order_relaxed);
        LogEntry& entry = mEntries[head];
        const int length = ValueFormatter::format(entry.text, LINE_CAPACITY - 1, true, 2, L, &written);
        if (length < 0) {
            // Only the bytes formatted before the overflow: the rest of the
            // entry holds an older line.
            urgentWrite("WriteLuaLog bufLen exceed", id, entry.text, static_cast<size_t>(written));
            return;
        }
        entry.fileId = id;
        entry.length = length;
        publish(head);
        return;
    }
    char local[8192];
    const int length = ValueFormatter::format(local, static_cast<int>(sizeof local) - 1, true, 2, L, &written);
    urgentWrite("WriteLuaLog log null", id, local, static_cast<size_t>(length < 0 ? written : length));
}

void LogThread::urgentWrite(const char* tag, int id, const char* data, size_t length)
{
    // One record, appended whole or not at all, like the log files' lines.
    std::string record = std::string(tag) + " " + std::to_string(id) + " ";
    record.append(data, length);
    for (const char* path : {"log/urgent_write.log", "log/urgent_write2.log"}) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        LogFileSlot::appendWhole(fd, record.data(), record.size());
        ::close(fd);
        return;
    }
}

void LogThread::drain()
{
    // Only the lines queued when the pass began: a script that logs as fast
    // as lines are appended keeps the ring refilled, and a pass that chased
    // the head would never come back to flush the other files, reopen them
    // or stop. Later lines wait for the next pass, which follows at once.
    const uint32_t head = mHead.load(std::memory_order_seq_cst);
    uint32_t tail = mTail.load(std::memory_order_relaxed);
    while (tail != head) {
        const time_t now = mCalendar();
        struct tm local {};
        char stamp[64];
        size_t stampLength = 0;
        if (localtime_r(&now, &local))
            stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S,", &local);
        if (stampLength == 0)
            return;
        const LogEntry& entry = mEntries[tail];
        if (entry.fileId >= 0 && entry.fileId <= MAX_LOG_ID) {
            const uint8_t slot = mIdToSlot[entry.fileId].load(std::memory_order_acquire);
            if (slot != 0 && mSlots[slot].prepare(now))
                mSlots[slot].write(stamp, stampLength, entry.text, static_cast<size_t>(entry.length));
        }
        tail = (tail + 1) % RING_CAPACITY;
        mTail.store(tail, std::memory_order_seq_cst);
    }
}

void LogThread::flushAll()
{
    // Every slot: a slot freed or skipped in the middle must not hide the
    // ones after it.
    for (int slot = 1; slot < SLOT_COUNT; ++slot)
        if (mSlots[slot].isUsed())
            mSlots[slot].flushIfDirty();
}

void LogThread::reopenAll()
{
    for (int slot = 1; slot < SLOT_COUNT; ++slot)
        if (mSlots[slot].isUsed())
            mSlots[slot].reopen();
}

void LogThread::closeAll()
{
    for (int slot = 1; slot < SLOT_COUNT; ++slot)
        if (mSlots[slot].isUsed())
            mSlots[slot].close();
}

void LogThread::run()
{
    // Waits for lines instead of polling, so an idle server costs no CPU
    // here; the wait is cut short at the flush time.
    using Clock = std::chrono::steady_clock;
    auto nextFlush = Clock::now();
    for (;;) {
        const bool stopping = mStopRequested.load(std::memory_order_acquire);
        drain();
        if (Clock::now() >= nextFlush || stopping) {
            if (mReopenRequested.exchange(false, std::memory_order_acq_rel))
                reopenAll();
            flushAll();
            nextFlush = Clock::now() + std::chrono::milliseconds(FLUSH_INTERVAL_MS);
        }
        if (stopping)
            break;
        std::unique_lock<std::mutex> lock(mWakeLock);
        mWake.wait_until(lock, nextFlush, [this]() {
            return mHead.load(std::memory_order_seq_cst) != mTail.load(std::memory_order_seq_cst) ||
                   mStopRequested.load(std::memory_order_acquire);
        });
    }
    closeAll();
}

namespace {

LogThread* writerOf(lua_State* L)
{
    return static_cast<LogThread*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int registLuaLogFile(lua_State* L)
{
    const int id = ServerArgs::checkInt(L, 1);
    size_t nameLength = 0;
    size_t headerLength = 0;
    const char* name = luaL_checklstring(L, 2, &nameLength);
    const char* header = luaL_checklstring(L, 3, &headerLength);
    const int period = ServerArgs::checkInt(L, 4);
    // Lengths beyond what a slot stores are refused anyway; clamping only
    // keeps them from wrapping when narrowed.
    const size_t limit = LogFileSlot::HEADER_CAPACITY + 1;
    writerOf(L)->registerLogFile(id, name, static_cast<int>(std::min(nameLength, limit)), header,
                                 static_cast<int>(std::min(headerLength, limit)), period);
    return 0;
}

int writeLuaLogFn(lua_State* L)
{
    writerOf(L)->writeLuaLog(L);
    return 0;
}

}  // namespace

void LogThread::registerScriptApi(lua_State* L, LogThread* writer)
{
    lua_pushlightuserdata(L, writer);
    lua_pushcclosure(L, registLuaLogFile, 1);
    lua_setglobal(L, "_RegistLuaLogFile");
    lua_pushlightuserdata(L, writer);
    lua_pushcclosure(L, writeLuaLogFn, 1);
    lua_setglobal(L, "_WriteLuaLog");
}
