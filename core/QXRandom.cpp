#include "core/QXRandom.h"

uint32_t QXRandom::sState = 1;

void QXRandom::seed(uint32_t value)
{
    sState = value;
}

int QXRandom::next()
{
    // Multiplier and increment of the portable rand from the C standard; the
    // low bits of an LCG are weak, so the 15 bits come from the high half.
    sState = sState * 1103515245u + 12345u;
    return static_cast<int>((sState >> 16) & 0x7FFFu);
}

float QXRandom::randomFloat()
{
    return static_cast<float>(next() % 32768) * (1.0f / 32768.0f);
}
