#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property the harness expects of the code under test. A violation aborts
// so that libFuzzer keeps the input as a crash, and the replay test fails
// with the same message.
#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Inputs above this are skipped: every parser here is linear or close to it,
// and bigger inputs only slow the search down without reaching new code.
constexpr size_t kFuzzMaxInput = 64 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
