#pragma once

// Keeps the compiler from turning the scalar reference paths into vector
// code of its own, so that they stay what they are measured and tested as.
#if defined(__GNUC__) && !defined(__clang__)
#define MP3_NO_VECTORIZE __attribute__((optimize("no-tree-vectorize")))
#else
#define MP3_NO_VECTORIZE
#endif

// Chooses between the eight-wide AVX paths, the four-wide SSE2 paths and
// the scalar paths. The processor is asked once; tests and benchmarks may
// force the narrower paths to compare them.
class Mp3Cpu {
public:
    static bool useSimd();
    static void setSimdAllowed(bool allowed);
    static bool hasSse2();

    // The AVX paths run only where the SIMD paths do.
    static bool useAvx();
    static void setAvxAllowed(bool allowed);
    static bool hasAvx();
};
