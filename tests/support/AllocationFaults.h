#pragma once

#include <cstddef>

// Allocation failures on demand, for tests of what an engine call does when
// memory runs out. The sanitizers' own operator new aborts on failure instead
// of throwing, so a test binary that links AllocationFaults.cpp replaces every
// form of the global operator new and delete with its own, on malloc and
// free, which throws std::bad_alloc (or returns null, for the nothrow forms)
// when armed. Only allocations on the thread that armed the injector count:
// the engine's worker threads go on as ever.
class AllocationFaults {
public:
    // The nth allocation from now (1 = the next one) fails, and only that
    // one; later ones succeed again.
    static void failNth(long nth);
    // Every allocation of at least bytes fails until disarmed.
    static void failFrom(std::size_t bytes);
    // Counts allocations from now without failing any.
    static void count();
    static void disarm();

    // Allocations counted since the last arming (failNth, failFrom, count).
    static long allocations();
    // Allocations refused since the last arming.
    static long failures();
};

// Arms the injector for a scope and disarms it when the scope ends, so that
// a failed check cannot leave it armed for the rest of the binary.
class AllocationFaultScope {
public:
    AllocationFaultScope() = default;
    ~AllocationFaultScope() { AllocationFaults::disarm(); }
    AllocationFaultScope(const AllocationFaultScope&) = delete;
    AllocationFaultScope& operator=(const AllocationFaultScope&) = delete;
};
