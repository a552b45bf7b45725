#pragma once

#include <cstdint>

// Polyphase synthesis filter bank: 32 subband samples of one channel in,
// 32 PCM samples out per time slot. `history` is the channel's
// 1024-sample ring of the matrixed vectors and `position` its start in the
// ring.
class Mp3Synthesis {
public:
    // `count` consecutive time slots; slot t writes out[(32 t + j) stride].
    static void runSlots(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                         int stride);
    static void runSlotsScalar(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                               int stride);
    static void runSlotsSse2(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                             int stride);
    // The SSE2 path's results with an eight-wide window; falls back to
    // the SSE2 path on processors without AVX.
    static void runSlotsAvx(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                            int stride);

    // The 18 time slots of a Layer III granule given subband by subband:
    // slot t of subband k is bySubband[k][t]. The same results as runSlots
    // on the slots turned the other way.
    static void runGranule(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride);
    static void runGranuleScalar(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride);
    static void runGranuleSse2(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride);
    static void runGranuleAvx(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride);

    // One time slot.
    static void run(float* history, int* position, const float* subbands, int16_t* out, int stride);
    static void runScalar(float* history, int* position, const float* subbands, int16_t* out, int stride);
    static void runSse2(float* history, int* position, const float* subbands, int16_t* out, int stride);
    static void runAvx(float* history, int* position, const float* subbands, int16_t* out, int stride);
};
