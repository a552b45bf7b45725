#pragma once

#include <cstddef>

// While armed, every operator new of at least `bytes` bytes in this test
// binary fails with std::bad_alloc, as it would on a machine out of memory;
// smaller ones go on as usual. The test binary's replacement of the global
// operator new and delete (AllocationLimit.cpp) does it, so the server's
// real code paths meet the failure.
class AllocationLimit {
public:
    explicit AllocationLimit(size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};
