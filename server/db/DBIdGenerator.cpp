/*
 * Builds ids from a clock reading and a wrapping counter, which each call advances before using
 * it.
 */
#include "server/db/DBIdGenerator.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace {

long long systemSeconds()
{
    return static_cast<long long>(std::time(nullptr));
}

}  // namespace

DBIdGenerator::DBIdGenerator() : mClock(&systemSeconds)
{
    std::random_device seed;
    mSequence = seed() % 1000000u;
}

DBIdGenerator::DBIdGenerator(uint32_t sequence, Clock clock)
    : mSequence(sequence % 1000000u), mClock(clock ? clock : &systemSeconds)
{
}

std::string DBIdGenerator::next()
{
    mSequence = (mSequence + 1) % 1000000u;
    char buf[32];
    // Zero padding keeps the counter six digits wide: clock 1000 after sequence 41 gives
    // "1000000042", and after 999999 the counter part is "000000".
    std::snprintf(buf, sizeof buf, "%lld%06u", mClock(), mSequence);
    return buf;
}
