#pragma once

// Keeps the compiler from turning the scalar reference paths into vector
// code of its own, so that they stay what they are measured and tested as.
#if defined(__GNUC__) && !defined(__clang__)
#define MP3_NO_VECTORIZE __attribute__((optimize("no-tree-vectorize")))
#else
#define MP3_NO_VECTORIZE
#endif

// Chooses between the four-wide SSE2 paths and the scalar paths. The
// processor is asked once; tests and benchmarks may force the scalar paths
// to compare the two.
class Mp3Cpu {
public:
    static bool useSimd();
    static void setSimdAllowed(bool allowed);
    static bool hasSse2();
};
