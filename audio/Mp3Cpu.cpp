#include "audio/Mp3Cpu.h"

#include <atomic>

namespace {

std::atomic<bool> g_simdAllowed{true};
std::atomic<bool> g_avxAllowed{true};

// The compiler's run-time check asks the processor once, and for AVX also
// whether the system saves the wide registers across context switches.
bool askProcessor(bool avx)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return avx ? __builtin_cpu_supports("avx") != 0 : __builtin_cpu_supports("sse2") != 0;
#else
    return false;
#endif
}

}  // namespace

bool Mp3Cpu::hasSse2()
{
    static const bool sse2 = askProcessor(false);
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
    static const bool avx = askProcessor(true);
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
