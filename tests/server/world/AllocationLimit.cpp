#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every form of the plain operators is replaced, so that whatever makes a
// block and whatever frees it agree (malloc and free underneath); the
// aligned forms stay the library's, pairing among themselves.

namespace {

// 0: no limit.
std::atomic<size_t> gFailFrom{0};

void* allocate(size_t size)
{
    const size_t limit = gFailFrom.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(size_t size)
{
    void* p = allocate(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

}  // namespace

AllocationLimit::AllocationLimit(size_t bytes)
{
    gFailFrom.store(bytes, std::memory_order_relaxed);
}

AllocationLimit::~AllocationLimit()
{
    gFailFrom.store(0, std::memory_order_relaxed);
}

void* operator new(size_t size)
{
    return allocateOrThrow(size);
}

void* operator new[](size_t size)
{
    return allocateOrThrow(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
