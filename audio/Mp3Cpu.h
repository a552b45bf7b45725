#pragma once

// Chooses between the four-wide SSE2 paths and the scalar paths. The
// processor is asked once; tests and benchmarks may force the scalar paths
// to compare the two.
class Mp3Cpu {
public:
    static bool useSimd();
    static void setSimdAllowed(bool allowed);
    static bool hasSse2();
};
