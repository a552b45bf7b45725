#include "audio/Mp3Cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

std::atomic<bool> g_simdAllowed{true};
std::atomic<bool> g_avxAllowed{true};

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

// The processor must have AVX and the system must save the wide registers
// across context switches.
bool askProcessorAvx()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    if ((ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) {
        return false;
    }
    unsigned low = 0;
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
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

bool Mp3Cpu::hasAvx()
{
    static const bool avx = askProcessorAvx();
    return avx;
}

bool Mp3Cpu::useAvx()
{
    return useSimd() && g_avxAllowed.load(std::memory_order_relaxed) && hasAvx();
}

void Mp3Cpu::setAvxAllowed(bool allowed)
{
    g_avxAllowed.store(allowed, std::memory_order_relaxed);
}
