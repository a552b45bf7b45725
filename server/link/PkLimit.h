#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

// The rate limiter for messages from clients: each allowed message id has a
// slot, each slot a window length and a count of messages per window, and
// each connection its own window per slot.
//
// The server thread configures it while the client's send thread checks
// frames against it: they take turns on a lock.
class PkLimit {
public:
    enum Result { PASS = 0, PK_ID_NOT_CG = 1, FIXING = 2, TOO_FAST = 3 };

    static constexpr int kSlots = 512;
    static constexpr int kMessageIds = 32768;
    static constexpr int kConnections = 16384;

    PkLimit();
    ~PkLimit();
    PkLimit(const PkLimit&) = delete;
    PkLimit& operator=(const PkLimit&) = delete;

    // False (nothing stored) for an id outside 0..32767 or a slot outside 1..511.
    bool setSlot(int messageId, int slot);
    // False when the id is outside the table or has no slot yet.
    bool setLimit(int messageId, int period, int limit);

    // nowSeconds: the calendar clock.
    Result check(int fd, int messageId, int64_t nowSeconds);

private:
    std::mutex mLock;
    int8_t mPeriod[kSlots] = {};
    int8_t mLimit[kSlots] = {};
    int16_t mSlotOf[kMessageIds] = {};
    // Per connection and slot; from the C allocator, so only the pages of
    // connections in use ever become resident.
    struct Free {
        void operator()(void* p) const;
    };
    std::unique_ptr<int32_t[], Free> mWindowStart;
    std::unique_ptr<int8_t[], Free> mCounter;
};
