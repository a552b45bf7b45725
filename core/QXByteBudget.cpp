/*
 * Moves bytes between a shared held count and the charges that own them: reserve adds a share, and
 * moving or resetting a charge makes sure that share is subtracted once.
 */
#include "core/QXByteBudget.h"

QXByteBudget::Charge::Charge(Charge&& other) noexcept : mBudget(std::move(other.mBudget)), mBytes(other.mBytes)
{
    other.mBytes = 0;
}

QXByteBudget::Charge& QXByteBudget::Charge::operator=(Charge&& other) noexcept
{
    if (this != &other) {
        reset();
        mBudget = std::move(other.mBudget);
        mBytes = other.mBytes;
        other.mBytes = 0;
    }
    return *this;
}

void QXByteBudget::Charge::reset()
{
    if (mBudget && mBytes > 0)
        mBudget->give(mBytes);
    mBudget.reset();
    mBytes = 0;
}

QXByteBudget::Charge QXByteBudget::reserve(const std::shared_ptr<QXByteBudget>& self, uint64_t bytes)
{
    if (!self || bytes == 0)
        return Charge();
    uint64_t held = self->mHeld.load(std::memory_order_relaxed);
    do {
        const uint64_t limit = self->limit();
        // Testing bytes first keeps the subtraction from wrapping. With a limit of 100 and 60
        // held, 40 is granted and 41 refused.
        if (bytes > limit || held > limit - bytes)
            return Charge();
    } while (!self->mHeld.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return Charge(self, bytes);
}
