#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// What a load or a call holds, measured whole: the most heap bytes held at
// once since the last reset, counted over what was held at the reset, and
// the largest single block among them. A call made of many small blocks
// that it keeps until it returns shows in the first, where its largest
// block does not; a decoder that allocates what a header claims leaves
// nothing behind to find afterwards, so the largest block is its witness.
//
// With a sanitizer runtime both come from its allocator hooks (the malloc
// hook covers malloc, new and what the system's libraries allocate; the
// free hook asks the block's size before it goes), so the figures are the
// bytes asked for, without the allocator's own overhead. Without one
// (Release) available() is false, nothing is counted, and get() reads the
// process's resident high-water mark instead, restarted by reset() and
// taken over what was resident then: pages, not bytes, and only pages the
// allocator takes from the system, so reset() first gives freed memory back
// and keeps large blocks out of the heap (glibc would otherwise hand a load
// the pages an earlier one freed, and none would show).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));
extern "C" int __sanitizer_get_ownership(const volatile void* pointer) __attribute__((weak));

class PeakLiveBytes {
public:
    // Whether the allocator's hooks count live bytes in this process.
    static bool available()
    {
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks != nullptr && __sanitizer_get_allocated_size != nullptr &&
            __sanitizer_get_ownership != nullptr && __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return installed;
    }
    // Whether get() measures anything: live bytes, or else the resident
    // high-water mark (a kernel that lets a process restart it).
    static bool measured() { return available() || residentAvailable(); }

    static void reset()
    {
        const int64_t now = live().load(std::memory_order_relaxed);
        base().store(now, std::memory_order_relaxed);
        peak().store(now, std::memory_order_relaxed);
        resetLargest();
        if (!available() && residentAvailable()) {
            static const bool apart = [] {
                mallopt(M_MMAP_THRESHOLD, 128 << 10);
                mallopt(M_TRIM_THRESHOLD, 128 << 10);
                return true;
            }();
            (void)apart;
            malloc_trim(0);
            restartResidentPeak();
            residentBase().store(residentKb("VmRSS:"), std::memory_order_relaxed);
        }
    }
    // The largest block alone, leaving the live count's reset where it was.
    static void resetLargest() { largestBlock().store(0, std::memory_order_relaxed); }

    // The most bytes held at once since the reset, above what was held then.
    static std::size_t get()
    {
        if (available()) {
            const int64_t grown = peak().load(std::memory_order_relaxed) - base().load(std::memory_order_relaxed);
            return grown > 0 ? static_cast<std::size_t>(grown) : 0;
        }
        if (!residentAvailable())
            return 0;
        const int64_t grown = residentKb("VmHWM:") - residentBase().load(std::memory_order_relaxed);
        return grown > 0 ? static_cast<std::size_t>(grown) << 10 : 0;
    }
    // Bytes held now above what was held at the reset (negative when less).
    static int64_t now() { return live().load(std::memory_order_relaxed) - base().load(std::memory_order_relaxed); }
    // The largest single block since the reset (0 without the hooks).
    static std::size_t largest() { return largestBlock().load(std::memory_order_relaxed); }

private:
    // Blocks made before the hooks and freed after them take the count below
    // 0: only differences are read.
    static std::atomic<int64_t>& live()
    {
        static std::atomic<int64_t> value{0};
        return value;
    }
    static std::atomic<int64_t>& base()
    {
        static std::atomic<int64_t> value{0};
        return value;
    }
    static std::atomic<int64_t>& peak()
    {
        static std::atomic<int64_t> value{0};
        return value;
    }
    static std::atomic<std::size_t>& largestBlock()
    {
        static std::atomic<std::size_t> value{0};
        return value;
    }
    static std::atomic<int64_t>& residentBase()
    {
        static std::atomic<int64_t> value{0};
        return value;
    }

    static void onMalloc(const volatile void*, std::size_t size)
    {
        const int64_t after =
            live().fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
        int64_t seen = peak().load(std::memory_order_relaxed);
        while (after > seen && !peak().compare_exchange_weak(seen, after, std::memory_order_relaxed)) {
        }
        std::size_t largestSeen = largestBlock().load(std::memory_order_relaxed);
        while (size > largestSeen &&
               !largestBlock().compare_exchange_weak(largestSeen, size, std::memory_order_relaxed)) {
        }
    }
    // Called before the block is freed, so its size can still be asked.
    static void onFree(const volatile void* pointer)
    {
        if (pointer && __sanitizer_get_ownership(pointer))
            live().fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
    }

    // Writing 5 to clear_refs sets the high-water mark to what is resident
    // now (Linux 4.0 on); a kernel without it leaves the resident measure out.
    static bool restartResidentPeak()
    {
        std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
        if (!file)
            return false;
        const bool written = std::fputs("5", file) >= 0;
        return std::fclose(file) == 0 && written;
    }
    static bool residentAvailable()
    {
        static const bool works = restartResidentPeak() && residentKb("VmHWM:") > 0;
        return works;
    }
    // A "<key> <n> kB" line of /proc/self/status, in kB (0 when missing).
    static int64_t residentKb(const char* key)
    {
        std::FILE* file = std::fopen("/proc/self/status", "r");
        if (!file)
            return 0;
        char line[256];
        int64_t kb = 0;
        const std::size_t keyLength = std::strlen(key);
        while (std::fgets(line, sizeof line, file)) {
            if (std::strncmp(line, key, keyLength) == 0) {
                long long value = 0;
                if (std::sscanf(line + keyLength, "%lld", &value) == 1)
                    kb = value;
                break;
            }
        }
        std::fclose(file);
        return kb;
    }
};
