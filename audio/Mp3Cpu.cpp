#include "audio/Mp3Cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

std::atomic<bool> g_simdAllowed{true};

bool askProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    return (edx & bit_SSE2) != 0;
#else
    return false;
#endif
}

}  // namespace

bool Mp3Cpu::hasSse2()
{
    static const bool sse2 = askProcessor();
    return sse2;
}

bool Mp3Cpu::useSimd()
{
    return g_simdAllowed.load(std::memory_order_relaxed) && hasSse2();
}

void Mp3Cpu::setSimdAllowed(bool allowed)
{
    g_simdAllowed.store(allowed, std::memory_order_relaxed);
}
