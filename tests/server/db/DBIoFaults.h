// The system calls the store reads and writes its files with, numbered and
// failed on demand. The test binary is linked with --wrap for each of them,
// so the engine's own calls come here (the C library's internal ones do
// not); unarmed, each goes straight through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace db_io_faults {

enum class Call : uint32_t {
    Read = 1u << 0,
    Pread = 1u << 1,
    Write = 1u << 2,
    Fsync = 1u << 3,
    Fdatasync = 1u << 4,
    Rename = 1u << 5,
    Renameat = 1u << 6,
    Ftruncate = 1u << 7,
    Unlink = 1u << 8,
};
constexpr uint32_t kEveryCall = (1u << 9) - 1;
const char* callName(Call call);

// What the chosen call does instead of its work.
enum class Fault {
    // Fails with EIO.
    Eio,
    // A write takes half of its bytes (at least one) and answers so; any
    // other call fails with EIO.
    Short,
};

// Which calls fail, once armed: of the calls whose kind is in `kinds`,
// numbered from 1 as they come, the one numbered `at` gets `fault`, and the
// `more` matching calls after it fail with EIO (-1: every one after it, a
// disk gone bad). at 0 fails nothing and only counts.
struct Plan {
    uint32_t kinds = kEveryCall;
    int at = 0;
    Fault fault = Fault::Eio;
    int more = 0;
};

void arm(const Plan& plan);
// Stops numbering and failing; the calls numbered since arm().
std::vector<Call> disarm();
// Whether the chosen call has come.
bool fired();

// Runs `action` (with numbering and failing paused on its thread) just
// before the call numbered `at` among `kinds` does its work, once armed.
void armAction(uint32_t kinds, int at, std::function<void()> action);

}  // namespace db_io_faults
