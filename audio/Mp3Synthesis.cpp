/*
 * Last stage of MP3 decoding: turns time slots of 32 subband samples into 32 PCM samples each. A
 * slot passes through a fast 32-point transform, is spread to 64 values in a ring of the last 16
 * slots, and is then weighted with a 512-tap window and rounded to int16. The ring and its
 * position belong to the caller and carry over between calls, so each channel needs its own pair
 * and its slots must come in time order. Scalar, SSE2 and AVX paths share the transform and
 * tables, and the public entry points choose among them at run time.
 */
#include "audio/Mp3Synthesis.h"

#include <cmath>

#include "audio/Mp3Cpu.h"
#include "audio/Mp3Float4.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX code is compiled through a per-function target attribute, so the rest of the file need
// not be built for AVX; a check at run time guards its use.
#define MP3_AVX_PATH 1
#endif

namespace {

// First half of the synthesis window's prototype low-pass in units of
// 2^-16 (the second half mirrors it).
const int kPrototype[257] = {
    0,     -1,    -1,    -1,    -1,    -1,    -1,    -2,    -2,    -2,    -2,    -3,    -3,    -4,    -4,    -5,
    -5,    -6,    -7,    -7,    -8,    -9,    -10,   -11,   -13,   -14,   -16,   -17,   -19,   -21,   -24,   -26,
    -29,   -31,   -35,   -38,   -41,   -45,   -49,   -53,   -58,   -63,   -68,   -73,   -79,   -85,   -91,   -97,
    -104,  -111,  -117,  -125,  -132,  -139,  -147,  -154,  -161,  -169,  -176,  -183,  -190,  -196,  -202,  -208,
    -213,  -218,  -222,  -225,  -227,  -228,  -228,  -227,  -224,  -221,  -215,  -208,  -200,  -189,  -177,  -163,
    -146,  -127,  -106,  -83,   -57,   -29,   2,     36,    72,    111,   153,   197,   244,   294,   347,   401,
    459,   519,   581,   645,   711,   779,   848,   919,   991,   1064,  1137,  1210,  1283,  1356,  1428,  1498,
    1567,  1634,  1698,  1759,  1817,  1870,  1919,  1962,  2001,  2032,  2057,  2075,  2085,  2087,  2080,  2063,
    2037,  2000,  1952,  1893,  1822,  1739,  1644,  1535,  1414,  1280,  1131,  970,   794,   605,   402,   185,
    -45,   -288,  -545,  -814,  -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    -6574, -5959, -5288, -4561, -3776, -2935, -2037, -1082, -70,   998,   2122,  3300,  4533,  5818,  7154,  8540,
    9975,  11455, 12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640,
    37489, 39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684,
    64019, 65290, 66494, 67629, 68692, 69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856, 74992,
    75038,
};

// Constant tables shared by the scalar and vector paths. The window is aligned to 32 bytes because
// the AVX path reads it with aligned loads.
struct Tables {
    // Window in PCM units: full scale is 32768.
    alignas(32) float window[512];
    // Factors 1 / (2 cos((2k + 1) pi / 2N)) of the fast transform below,
    // for N = 32 (16 of them), then 16, 8, 4 and 2.
    float lee[31];

    Tables()
    {
        for (int i = 0; i < 512; ++i) {
            // Taps past the middle mirror the first half: tap 300 reads entry 212, and tap 511
            // reads entry 1.
            int tap = i <= 256 ? kPrototype[i] : kPrototype[512 - i];
            // The sign flips with each block of 64 taps: 0 to 63 are positive, 64 to 127 negative,
            // and so on. The peak, tap 256, lies in block 4 and becomes +75038 * 0.5 = 37519.
            float sign = ((i >> 6) & 1) ? -1.0f : 1.0f;
            window[i] = sign * float(tap) * (32768.0f / 65536.0f);
        }
        const double pi = 3.14159265358979323846;
        // The sizes are stored back to back, 16 + 8 + 4 + 2 + 1 = 31 factors, in the order the
        // recursion of the transform uses them. For n = 2 the single factor is 1 / (2 cos(pi /
        // 4)), about 0.7071.
        int at = 0;
        for (int n = 32; n >= 2; n /= 2) {
            for (int k = 0; k < n / 2; ++k) {
                lee[at++] = float(1.0 / (2.0 * std::cos((2 * k + 1) * pi / (2.0 * n))));
            }
        }
    }
};

const Tables& tables()
{
    // Built on first use; C++ makes the initialisation of a local static safe when several threads
    // arrive at once.
    static const Tables t;
    return t;
}

// The 32-point transform behind the 64-sample matrixing,
// X[n] = sum over k of S[k] cos(n (2k + 1) pi / 64), computed by halving:
// the even outputs are the half-size transform of S[k] + S[N-1-k], the odd
// ones come from the half-size transform of the differences scaled by
// 1 / (2 cos((2k + 1) pi / 2N)), as neighbouring sums. 80 products instead
// of the 1024 of the plain sum. V is float or four floats.
template <int N, class V>
inline __attribute__((always_inline)) void transform(const V* x, V* out, const float* factors)
{
    // The recursion ends at one point, where the transform is the value itself; no factor is read
    // there, as the pointer is already past the table's last entry.
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        constexpr int H = N / 2;
        V sums[H];
        V differences[H];
        // For N = 2 this gives x[0] + x[1] and 0.7071 * (x[0] - x[1]), which are already the two
        // outputs.
        for (int k = 0; k < H; ++k) {
            sums[k] = x[k] + x[N - 1 - k];
            differences[k] = (x[k] - x[N - 1 - k]) * V(factors[k]);
        }
        V even[H];
        V odd[H];
        // This level used the first H factors, so both halves continue at factors + H: 16 for size
        // 16, then 24, 28 and 30.
        transform<H>(sums, even, factors + H);
        transform<H>(differences, odd, factors + H);
        for (int n = 0; n < H; ++n) {
            out[2 * n] = even[n];
            // The last odd output has no right neighbour: the half-size transform at index H is
            // zero, since its terms are cosines of odd multiples of pi / 2.
            out[2 * n + 1] = n + 1 < H ? odd[n] + odd[n + 1] : odd[n];
        }
    }
}

// The 64 matrixed values are the 32-point transform X with X[32] = 0,
// read forwards and backwards with sign changes.
void storeMatrixed(const float* x, float* history, int position)
{
    // The position is a multiple of 64, at most 960, so the 64 values fit before the ring's end
    // without wrapping.
    float* v = history + position;
    // Entry i stands for X[i + 16]. Past X[32] the cosine's symmetry gives X[64 - n] = -X[n] and
    // X[64 + n] = -X[n], so v[17] is -X[31], v[48] is -X[0] and v[63] is -X[15].
    for (int i = 0; i <= 15; ++i) {
        v[i] = x[i + 16];
    }
    v[16] = 0.0f;
    for (int i = 17; i <= 48; ++i) {
        v[i] = -x[48 - i];
    }
    for (int i = 49; i < 64; ++i) {
        v[i] = -x[i - 48];
    }
}

// Rounds in the current floating-point mode, by default to nearest with ties to even (2.5 becomes
// 2), as the vector conversions do. Clamping comes before the cast because converting an
// out-of-range float to int16_t is undefined.
inline int16_t toPcm(float value)
{
    float rounded = std::nearbyint(value);
    if (rounded > 32767.0f) {
        return 32767;
    }
    if (rounded < -32768.0f) {
        return -32768;
    }
    return int16_t(rounded);
}

// Reference form of the window: stores one transformed slot in the ring and sums 16 products for
// each of the 32 outputs.
MP3_NO_VECTORIZE
void windowScalar(float* history, int* position, const float* x, int16_t* out, int stride)
{
    const Tables& t = tables();
    // The ring is filled backwards, so newer slots lie at lower offsets from pos. From 0 the
    // position wraps to 960, as -64 & 1023 is 960.
    int pos = (*position - 64) & 1023;
    *position = pos;
    storeMatrixed(x, history, pos);
    for (int j = 0; j < 32; ++j) {
        float sum = 0.0f;
        // Each round takes the first half of the block 2i slots old and the second half of the one
        // 2i + 1 slots old, where offset 96 is one block of 64 plus 32. Eight rounds thus reach
        // back over the 16 blocks in the ring.
        for (int i = 0; i < 8; ++i) {
            sum += history[(pos + i * 128 + j) & 1023] * t.window[i * 64 + j];
            sum += history[(pos + i * 128 + 96 + j) & 1023] * t.window[i * 64 + 32 + j];
        }
        // The stride interleaves channels: with 2, this call writes every other sample and leaves
        // the ones between to the other channel.
        out[j * stride] = toPcm(sum);
    }
}

#if defined(__SSE2__)
void windowSse2(float* history, int* position, const float* x, int16_t* out, int stride)
{
    const Tables& t = tables();
    int pos = (*position - 64) & 1023;
    *position = pos;
    storeMatrixed(x, history, pos);
    // The position is a multiple of 64, so each run of 32 taps is
    // contiguous in the ring. All 32 outputs are summed side by side, tap
    // after tap, each in the same order as the scalar path.
    __m128 sums[8];
    for (int g = 0; g < 8; ++g) {
        sums[g] = _mm_setzero_ps();
    }
    for (int i = 0; i < 8; ++i) {
        // The masks wrap the start of a run only. With pos = 960 and i = 0, a begins at 960 and b
        // at 1056 & 1023 = 32, and both runs of 32 end inside the ring.
        const float* a = history + ((pos + i * 128) & 1023);
        const float* b = history + ((pos + i * 128 + 96) & 1023);
        const float* wa = t.window + i * 64;
        const float* wb = wa + 32;
        for (int g = 0; g < 8; ++g) {
            // The ring comes from the caller with no promised alignment, hence the unaligned load;
            // the window table is aligned and its offsets here are multiples of four floats.
            sums[g] = _mm_add_ps(sums[g], _mm_mul_ps(_mm_loadu_ps(a + 4 * g), _mm_load_ps(wa + 4 * g)));
        }
        for (int g = 0; g < 8; ++g) {
            sums[g] = _mm_add_ps(sums[g], _mm_mul_ps(_mm_loadu_ps(b + 4 * g), _mm_load_ps(wb + 4 * g)));
        }
    }
    alignas(16) float result[32];
    for (int g = 0; g < 8; ++g) {
        _mm_store_ps(result + 4 * g, sums[g]);
    }
    for (int j = 0; j < 32; j += 8) {
        // The conversion rounds and the saturating pack clamps, so a sum of 40000 ends as 32767,
        // as in toPcm.
        __m128i lo = _mm_cvtps_epi32(_mm_load_ps(result + j));
        __m128i hi = _mm_cvtps_epi32(_mm_load_ps(result + j + 4));
        alignas(16) int16_t packed[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(packed), _mm_packs_epi32(lo, hi));
        // Written one by one because the outputs lie stride samples apart.
        for (int i = 0; i < 8; ++i) {
            out[(j + i) * stride] = packed[i];
        }
    }
}
#endif

#if defined(MP3_AVX_PATH)
// The four-wide window eight outputs at a time: each output gets the same
// products summed in the same order, so the results are the same bits.
__attribute__((target("avx"))) void windowAvx(float* history, int* position, const float* x, int16_t* out, int stride)
{
    const Tables& t = tables();
    int pos = (*position - 64) & 1023;
    *position = pos;
    storeMatrixed(x, history, pos);
    // Four registers of eight hold the 32 running sums. This function may run only on a processor
    // with AVX, which its callers check first.
    __m256 sums[4];
    for (int g = 0; g < 4; ++g) {
        sums[g] = _mm256_setzero_ps();
    }
    for (int i = 0; i < 8; ++i) {
        const float* a = history + ((pos + i * 128) & 1023);
        const float* b = history + ((pos + i * 128 + 96) & 1023);
        const float* wa = t.window + i * 64;
        const float* wb = wa + 32;
        for (int g = 0; g < 4; ++g) {
            sums[g] = _mm256_add_ps(sums[g], _mm256_mul_ps(_mm256_loadu_ps(a + 8 * g), _mm256_load_ps(wa + 8 * g)));
        }
        for (int g = 0; g < 4; ++g) {
            sums[g] = _mm256_add_ps(sums[g], _mm256_mul_ps(_mm256_loadu_ps(b + 8 * g), _mm256_load_ps(wb + 8 * g)));
        }
    }
    for (int g = 0; g < 4; ++g) {
        __m256i rounded = _mm256_cvtps_epi32(sums[g]);
        alignas(16) int16_t packed[8];
        // AVX has no 256-bit integer pack, so the two halves are packed with the 128-bit one,
        // which also keeps the eight samples in order.
        _mm_store_si128(reinterpret_cast<__m128i*>(packed),
                        _mm_packs_epi32(_mm256_castsi256_si128(rounded), _mm256_extractf128_si256(rounded, 1)));
        for (int i = 0; i < 8; ++i) {
            out[(8 * g + i) * stride] = packed[i];
        }
    }
}
#endif

using WindowFunction = void (*)(float*, int*, const float*, int16_t*, int);

#if defined(__SSE2__)
// The transforms of four slots run side by side, one slot per lane; the
// window then takes the slots one after the other, as each one moves the
// ring. `load(first, lanes, in)` fills in[k] with subband k of the slots
// from `first` on, one per lane.
template <WindowFunction window, class Load>
void runFourWide(float* history, int* position, int count, int16_t* out, int stride, Load load)
{
    const Tables& t = tables();
    for (int first = 0; first < count; first += 4) {
        // A count of 18 gives four full groups and a last one with two lanes in use.
        const int lanes = count - first < 4 ? count - first : 4;
        Mp3Float4 in[32];
        load(first, lanes, in);
        Mp3Float4 x[32];
        transform<32>(in, x, t.lee);
        alignas(16) float slots[4][32];
        for (int k = 0; k < 32; k += 4) {
            // x[k] holds output k of four slots. Transposing four neighbours gives, per slot, its
            // outputs k to k + 3 side by side, the layout the window reads.
            __m128 rows[4] = {x[k].v, x[k + 1].v, x[k + 2].v, x[k + 3].v};
            _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
            for (int lane = 0; lane < 4; ++lane) {
                _mm_store_ps(&slots[lane][k], rows[lane]);
            }
        }
        // Unused lanes are transformed but must not reach the window: each call moves the ring by
        // one slot and writes 32 samples, so an extra one would spoil the history and write past
        // the output.
        for (int lane = 0; lane < lanes; ++lane) {
            // Slots are 32 * stride samples apart in the output: with stride 2, slot 3 starts at
            // sample 192.
            window(history, position, slots[lane], out + (first + lane) * 32 * stride, stride);
        }
    }
}

// Slots given slot by slot: four rows are turned into four lanes at a time.
template <WindowFunction window>
void runSlotsFourWide(float* history, int* position, const float (*subbands)[32], int count, int16_t* out, int stride)
{
    runFourWide<window>(history, position, count, out, stride, [&](int first, int lanes, Mp3Float4* in) {
        for (int k = 0; k < 32; k += 4) {
            __m128 rows[4];
            for (int lane = 0; lane < 4; ++lane) {
                // Lanes past the count are zeroed instead of loaded, as there is no row to read. A
                // single slot runs this way with three zero lanes.
                rows[lane] = lane < lanes ? _mm_loadu_ps(&subbands[first + lane][k]) : _mm_setzero_ps();
            }
            _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
            for (int i = 0; i < 4; ++i) {
                in[k + i] = rows[i];
            }
        }
    });
}

// Slots given subband by subband: each subband's run of slots is already
// the lanes (four at a time, then the last two).
template <WindowFunction window>
void runGranuleFourWide(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride)
{
    runFourWide<window>(history, position, 18, out, stride, [&](int first, int lanes, Mp3Float4* in) {
        for (int k = 0; k < 32; ++k) {
            const float* run = bySubband[k] + first;
            // In the last group, first is 16 and only two of the 18 values remain; a load of four
            // would run into the next subband, or past the array for the last one.
            in[k] = lanes == 4 ? _mm_loadu_ps(run) : _mm_setr_ps(run[0], run[1], 0.0f, 0.0f);
        }
    });
}
#endif

}  // namespace

// Chooses the widest path enabled at the time of the call. Switching between calls is possible
// because the paths keep the ring and position in the same form.
void Mp3Synthesis::runSlots(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                            int stride)
{
    if (Mp3Cpu::useAvx()) {
        runSlotsAvx(history, position, subbands, count, out, stride);
    } else if (Mp3Cpu::useSimd()) {
        runSlotsSse2(history, position, subbands, count, out, stride);
    } else {
        runSlotsScalar(history, position, subbands, count, out, stride);
    }
}

// Treats 32 consecutive floats as a single row, so one slot goes through the same code as a run of
// them.
void Mp3Synthesis::run(float* history, int* position, const float* subbands, int16_t* out, int stride)
{
    runSlots(history, position, reinterpret_cast<const float(*)[32]>(subbands), 1, out, stride);
}

void Mp3Synthesis::runScalar(float* history, int* position, const float* subbands, int16_t* out, int stride)
{
    runSlotsScalar(history, position, reinterpret_cast<const float(*)[32]>(subbands), 1, out, stride);
}

void Mp3Synthesis::runSse2(float* history, int* position, const float* subbands, int16_t* out, int stride)
{
    runSlotsSse2(history, position, reinterpret_cast<const float(*)[32]>(subbands), 1, out, stride);
}

void Mp3Synthesis::runAvx(float* history, int* position, const float* subbands, int16_t* out, int stride)
{
    runSlotsAvx(history, position, reinterpret_cast<const float(*)[32]>(subbands), 1, out, stride);
}

void Mp3Synthesis::runSlotsAvx(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                               int stride)
{
#if defined(MP3_AVX_PATH)
    // Checked here as well as by the dispatcher, so a direct call on a processor without AVX falls
    // through to the SSE2 form and, in a build without SSE2, on to the scalar one.
    if (Mp3Cpu::hasAvx()) {
        runSlotsFourWide<windowAvx>(history, position, subbands, count, out, stride);
        return;
    }
#endif
    runSlotsSse2(history, position, subbands, count, out, stride);
}

// Synthesises 18 slots, 576 samples for one channel, from input ordered by subband and then by
// time. The vector paths take that order as it is, since four neighbouring values of a subband are
// already four lanes.
void Mp3Synthesis::runGranule(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride)
{
    if (Mp3Cpu::useAvx()) {
        runGranuleAvx(history, position, bySubband, out, stride);
    } else if (Mp3Cpu::useSimd()) {
        runGranuleSse2(history, position, bySubband, out, stride);
    } else {
        runGranuleScalar(history, position, bySubband, out, stride);
    }
}

MP3_NO_VECTORIZE
void Mp3Synthesis::runGranuleScalar(float* history, int* position, const float (*bySubband)[18], int16_t* out,
                                    int stride)
{
    // The scalar transform needs the 32 subbands of a slot side by side, so the granule is first
    // turned from subband order into slot order.
    float slots[18][32];
    for (int k = 0; k < 32; ++k) {
        for (int slot = 0; slot < 18; ++slot) {
            slots[slot][k] = bySubband[k][slot];
        }
    }
    runSlotsScalar(history, position, slots, 18, out, stride);
}

void Mp3Synthesis::runGranuleAvx(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride)
{
#if defined(MP3_AVX_PATH)
    // Same check and fallback as in runSlotsAvx, for input ordered by subband.
    if (Mp3Cpu::hasAvx()) {
        runGranuleFourWide<windowAvx>(history, position, bySubband, out, stride);
        return;
    }
#endif
    runGranuleSse2(history, position, bySubband, out, stride);
}

MP3_NO_VECTORIZE
void Mp3Synthesis::runSlotsScalar(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                                  int stride)
{
    const Tables& t = tables();
    // Slots run strictly one after the other, since each window call reads what the earlier ones
    // left in the ring.
    for (int slot = 0; slot < count; ++slot) {
        float x[32];
        transform<32>(subbands[slot], x, t.lee);
        windowScalar(history, position, x, out + slot * 32 * stride, stride);
    }
}

#if defined(__SSE2__)
// Transforms up to four slots together, then windows them singly in time order.
void Mp3Synthesis::runSlotsSse2(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                                int stride)
{
    runSlotsFourWide<windowSse2>(history, position, subbands, count, out, stride);
}

void Mp3Synthesis::runGranuleSse2(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride)
{
    runGranuleFourWide<windowSse2>(history, position, bySubband, out, stride);
}
#else
// Without SSE2 the same names lead to the scalar code, so callers and the AVX fallbacks need no
// conditional compilation of their own.
void Mp3Synthesis::runSlotsSse2(float* history, int* position, const float (*subbands)[32], int count, int16_t* out,
                                int stride)
{
    runSlotsScalar(history, position, subbands, count, out, stride);
}

void Mp3Synthesis::runGranuleSse2(float* history, int* position, const float (*bySubband)[18], int16_t* out, int stride)
{
    runGranuleScalar(history, position, bySubband, out, stride);
}
#endif
