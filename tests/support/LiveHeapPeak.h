#pragma once

#include <atomic>
#include <cstddef>

// The most heap held at once while a measurement runs, over a baseline
// taken when it starts, as the sanitizers see every allocation and free: a
// load of many small blocks, or one block freed before the next, leaves no
// large allocation behind but does leave this peak. Without a sanitizer
// runtime (Release) nothing is observed: available() says so.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));

class LiveHeapPeak {
public:
    static bool available()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                      __sanitizer_get_allocated_size != nullptr &&
                                      __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return installed;
    }
    // Starts a measurement from the heap held now.
    static void start()
    {
        state().live.store(0, std::memory_order_relaxed);
        state().peak.store(0, std::memory_order_relaxed);
        state().on.store(available(), std::memory_order_release);
    }
    // Bytes held at the peak beyond those held at start().
    static std::size_t stop()
    {
        state().on.store(false, std::memory_order_release);
        const long peak = state().peak.load(std::memory_order_relaxed);
        return peak > 0 ? static_cast<std::size_t>(peak) : 0;
    }

private:
    struct State {
        std::atomic<bool> on{false};
        std::atomic<long> live{0};
        std::atomic<long> peak{0};
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static void onMalloc(const volatile void*, std::size_t size)
    {
        State& s = state();
        if (!s.on.load(std::memory_order_acquire))
            return;
        const long now = s.live.fetch_add(static_cast<long>(size), std::memory_order_relaxed) + static_cast<long>(size);
        long seen = s.peak.load(std::memory_order_relaxed);
        while (now > seen && !s.peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
        }
    }
    // Blocks made before start() count as given back when freed, so the
    // figure is a peak over the baseline, never more.
    static void onFree(const volatile void* p)
    {
        State& s = state();
        if (p && s.on.load(std::memory_order_acquire))
            s.live.fetch_sub(static_cast<long>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
    }
};
