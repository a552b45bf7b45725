#include "server/db/DBIdGenerator.h"

#include <cstdio>
#include <ctime>
#include <random>

DBIdGenerator::DBIdGenerator()
{
    std::random_device seed;
    mSequence = seed() % 1000000u;
}

std::string DBIdGenerator::next()
{
    mSequence = (mSequence + 1) % 1000000u;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld%06u", static_cast<long long>(std::time(nullptr)), mSequence);
    return buf;
}
