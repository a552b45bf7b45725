/*
 * Replaces the global operator new and delete with forms over malloc, posix_memalign and free that
 * refuse requests on demand. Each new form goes through allocateOrThrow or allocateOrNull, which
 * ask shouldFail before touching the heap. The AllocationFaults calls set the thread's mode and
 * limit that shouldFail reads, and arming restarts both counters.
 */
#include "tests/support/AllocationFaults.h"

#include <cstdlib>
#include <new>

namespace {

enum class Mode { Off, Count, Nth, FromSize };

// Per thread: the thread that arms the injector is the one whose
// allocations count and fail.
thread_local Mode tMode = Mode::Off;
thread_local long tNth = 0;
thread_local std::size_t tFromBytes = 0;
thread_local long tAllocations = 0;
thread_local long tFailures = 0;

bool shouldFail(std::size_t size)
{
    if (tMode == Mode::Off)
        return false;
    // Raised before the comparison: with tNth 2 the first request makes it 1 and passes, the
    // second makes it 2 and fails, the third makes it 3 and passes. A tNth of 0 matches no
    // request.
    ++tAllocations;
    bool fail = false;
    // Mode::Count matches neither branch, so its requests are tallied and let through.
    if (tMode == Mode::Nth)
        fail = tAllocations == tNth;
    else if (tMode == Mode::FromSize)
        fail = size >= tFromBytes;
    if (fail)
        ++tFailures;
    return fail;
}

void* allocate(std::size_t size, std::size_t alignment)
{
    // malloc(0) may return null, which allocateOrThrow would report as exhaustion. shouldFail has
    // already seen the size as asked, 0.
    if (size == 0)
        size = 1;
    // The forms without an alignment pass 0 and take this path. Blocks from posix_memalign are
    // also released by free, so the deletes need not tell the two apart.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (shouldFail(size))
        throw std::bad_alloc();
    void* block = allocate(size, alignment);
    // Real exhaustion throws as an injected failure does, but is not added to tFailures.
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept
{
    if (shouldFail(size))
        return nullptr;
    return allocate(size, alignment);
}

void arm(Mode mode)
{
    tMode = mode;
    tAllocations = 0;
    tFailures = 0;
}

}  // namespace

void AllocationFaults::failNth(long nth)
{
    tNth = nth;
    arm(Mode::Nth);
}

void AllocationFaults::failFrom(std::size_t bytes)
{
    tFromBytes = bytes;
    arm(Mode::FromSize);
}

void AllocationFaults::count()
{
    arm(Mode::Count);
}

void AllocationFaults::disarm()
{
    // The counters keep their values, so a test can disarm first and then read figures that its
    // own checks no longer raise.
    tMode = Mode::Off;
}

long AllocationFaults::allocations()
{
    // Reads the calling thread's counter; a thread that never armed the injector gets 0.
    return tAllocations;
}

long AllocationFaults::failures()
{
    return tFailures;
}

// Every replaceable form, so that no allocation reaches the sanitizer's own
// operator new (which aborts) and every block is freed by the matching free.
void* operator new(std::size_t size)
{
    return allocateOrThrow(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}

// This and the forms below ignore size and alignment: free needs only the pointer, and accepts
// null.
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
// The nothrow deletes run when a constructor throws after a nothrow new.
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
