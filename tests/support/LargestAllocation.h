#pragma once

#include <atomic>
#include <cstddef>

// The largest single allocation made since the last reset, as the sanitizers
// see it (their malloc hook covers malloc, new and what the system's
// libraries allocate). A decoder that allocates what a header claims leaves
// nothing behind to find afterwards, so the largest block is the witness.
// Without a sanitizer runtime (Release) nothing is observed: available()
// says so, and callers then check results only.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));

class LargestAllocation {
public:
    static bool available()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                      __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return installed;
    }
    static void reset() { largest().store(0, std::memory_order_relaxed); }
    static std::size_t get() { return largest().load(std::memory_order_relaxed); }

private:
    static std::atomic<std::size_t>& largest()
    {
        static std::atomic<std::size_t> value{0};
        return value;
    }
    static void onMalloc(const volatile void*, std::size_t size)
    {
        std::size_t seen = largest().load(std::memory_order_relaxed);
        while (size > seen && !largest().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    static void onFree(const volatile void*) {}
};
