#include "render/QXTextureBudget.h"

QXTextureBudget::Charge::Charge(Charge&& other) noexcept : mBudget(std::move(other.mBudget)), mBytes(other.mBytes)
{
    other.mBytes = 0;
}

QXTextureBudget::Charge& QXTextureBudget::Charge::operator=(Charge&& other) noexcept
{
    if (this != &other) {
        reset();
        mBudget = std::move(other.mBudget);
        mBytes = other.mBytes;
        other.mBytes = 0;
    }
    return *this;
}

void QXTextureBudget::Charge::reset()
{
    if (mBudget && mBytes > 0)
        mBudget->mHeld -= mBytes;
    mBudget.reset();
    mBytes = 0;
}

uint64_t QXTextureBudget::bytesFor(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return uint64_t(width) * uint64_t(height) * 4u * 2u;
}

QXTextureBudget::Charge QXTextureBudget::reserve(const std::shared_ptr<QXTextureBudget>& self, uint64_t bytes)
{
    if (!self || bytes == 0)
        return Charge();
    const uint64_t limit = self->mLimit;
    if (bytes > limit || self->mHeld > limit - bytes)
        return Charge();
    self->mHeld += bytes;
    return Charge(self, bytes);
}
