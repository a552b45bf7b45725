#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// A total of bytes that holders take shares of before they allocate and give
// back when they let go (the sounds' PCM, the textures' pixels). Shares may
// be taken on worker threads and given back on the main thread, so the
// counts are atomics: a compare-and-swap takes a share only while the total
// stays within the limit.
class QXByteBudget {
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
        friend class QXByteBudget;
        Charge(std::shared_ptr<QXByteBudget> budget, uint64_t bytes) : mBudget(std::move(budget)), mBytes(bytes) {}

        std::shared_ptr<QXByteBudget> mBudget;
        uint64_t mBytes = 0;
    };

    explicit QXByteBudget(uint64_t limit) : mLimit(limit) {}

    // Takes bytes from the budget: an empty charge, with nothing taken, when
    // they would pass the limit. `self` is the budget's own shared pointer,
    // which the charge keeps.
    static Charge reserve(const std::shared_ptr<QXByteBudget>& self, uint64_t bytes);

    uint64_t held() const { return mHeld.load(std::memory_order_relaxed); }
    uint64_t limit() const { return mLimit.load(std::memory_order_relaxed); }
    void setLimit(uint64_t limit) { mLimit.store(limit, std::memory_order_relaxed); }

private:
    void give(uint64_t bytes) { mHeld.fetch_sub(bytes, std::memory_order_relaxed); }

    // Relaxed: a total, not a hand-over of data.
    std::atomic<uint64_t> mHeld{0};
    std::atomic<uint64_t> mLimit;
};
