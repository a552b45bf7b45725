#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The PCM every sound of the game holds, as one total: each file's decoded
// buffer is charged once, however many sounds play it, from the moment its
// decode knows its size until the last sound of it lets go. Decode workers
// take their share before they allocate the buffer and the main thread gives
// shares back, so the counts are atomics: a compare-and-swap takes a share
// only while the total stays within the limit.
class SoundPcmBudget {
public:
    // A share of the budget, given back when it goes.
    class Charge {
    public:
        Charge() = default;
        Charge(Charge&& other) noexcept;
        Charge& operator=(Charge&& other) noexcept;
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;
        ~Charge() { reset(); }

        uint64_t bytes() const { return mBytes; }
        void reset();

    private:
        friend class SoundPcmBudget;
        Charge(std::shared_ptr<SoundPcmBudget> budget, uint64_t bytes) : mBudget(std::move(budget)), mBytes(bytes) {}

        std::shared_ptr<SoundPcmBudget> mBudget;
        uint64_t mBytes = 0;
    };

    explicit SoundPcmBudget(uint64_t limit) : mLimit(limit) {}

    // Takes bytes from the budget: an empty charge, with nothing taken, when
    // they would pass the limit. `self` is the budget's own shared pointer,
    // which the charge keeps.
    static Charge reserve(const std::shared_ptr<SoundPcmBudget>& self, uint64_t bytes);

    uint64_t held() const { return mHeld.load(std::memory_order_relaxed); }
    uint64_t limit() const { return mLimit.load(std::memory_order_relaxed); }
    void setLimit(uint64_t limit) { mLimit.store(limit, std::memory_order_relaxed); }

private:
    void give(uint64_t bytes) { mHeld.fetch_sub(bytes, std::memory_order_relaxed); }

    // Relaxed: a total, not a hand-over of data.
    std::atomic<uint64_t> mHeld{0};
    std::atomic<uint64_t> mLimit;
};
