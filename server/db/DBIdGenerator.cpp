#include "server/db/DBIdGenerator.h"

#include <cstdio>
#include <ctime>
#include <random>

DBIdGenerator::DBIdGenerator()
{
    std::random_device seed;
    m_sequence = seed() % 1000000u;
}

std::string DBIdGenerator::next()
{
    m_sequence = (m_sequence + 1) % 1000000u;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld%06u", static_cast<long long>(std::time(nullptr)), m_sequence);
    return buf;
}
