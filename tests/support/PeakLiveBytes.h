#pragma once

#include <atomic>
#include <cstddef>

// The most heap bytes held at once since the last reset, counted over what
// was held at the reset, as the sanitizers see the heap (their malloc hook
// covers malloc, new and what the system's libraries allocate; the free hook
// asks the block's size before it goes). A call made of many small blocks
// that it keeps until it returns shows here, where its largest block does
// not. Without a sanitizer runtime (Release) nothing is observed: available()
// says so, and callers then check results only.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));

class PeakLiveBytes {
public:
    static bool available()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                      __sanitizer_get_allocated_size != nullptr &&
                                      __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return installed;
    }
    static void reset()
    {
        const long long now = live().load(std::memory_order_relaxed);
        base().store(now, std::memory_order_relaxed);
        peak().store(now, std::memory_order_relaxed);
    }
    static std::size_t get()
    {
        const long long grown = peak().load(std::memory_order_relaxed) - base().load(std::memory_order_relaxed);
        return grown > 0 ? static_cast<std::size_t>(grown) : 0;
    }

private:
    // Blocks made before the hooks freed after them make this go below 0:
    // only differences are read.
    static std::atomic<long long>& live()
    {
        static std::atomic<long long> value{0};
        return value;
    }
    static std::atomic<long long>& base()
    {
        static std::atomic<long long> value{0};
        return value;
    }
    static std::atomic<long long>& peak()
    {
        static std::atomic<long long> value{0};
        return value;
    }
    static void onMalloc(const volatile void*, std::size_t size)
    {
        const long long now =
            live().fetch_add(static_cast<long long>(size), std::memory_order_relaxed) + static_cast<long long>(size);
        long long seen = peak().load(std::memory_order_relaxed);
        while (now > seen && !peak().compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
        }
    }
    static void onFree(const volatile void* pointer)
    {
        if (pointer)
            live().fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)),
                             std::memory_order_relaxed);
    }
};
