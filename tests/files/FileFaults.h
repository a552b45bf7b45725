// Saves run in a child process under a fault: the file size limit (a full
// disk as the writer sees it: EFBIG from the first byte past the limit), a
// failing fsync or a failing close of a written file; or killed with
// SIGKILL at a random moment while it saves in a loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace file_faults {

enum class Fault { None, FirstByte, Middle, Sync, Close };
const char* faultName(Fault fault);

struct ChildResult {
    bool exited = false;  // ended by _exit, not by a signal
    int code = -1;
    std::string output;  // what the child printed on stdout
};

// Runs fn in a forked child with the fault set; the child's answer is its
// exit code (0 for true). sizeLimit is the file size limit for Middle.
ChildResult runWithFault(Fault fault, uint64_t sizeLimit, const std::function<bool()>& fn);

// Starts fn looping in a child (stdout discarded), kills it with SIGKILL
// after delayUs microseconds and reaps it.
void runAndKill(const std::function<void()>& loop, int64_t delayUs);
// The same for two copies (or more) at once: each loop in a child of its
// own, each child killed after its own delay.
void runAndKillAll(const std::vector<std::function<void()>>& loops, const std::vector<int64_t>& delaysUs);

// The regular files of a folder (names relative to it, recursively),
// leaving out the writer's temporaries when skipTemporaries is set.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& folder, bool skipTemporaries);
bool isTemporary(const std::string& name);
// Makes the folder hold exactly the snapshot's files.
void restore(const std::string& folder, const Snapshot& files);

// The number of kills of a sweep: QX_DURABILITY_KILLS or the short form's.
int killCount(int shortForm);

// Lines of text beginning with prefix.
int countLines(const std::string& text, const std::string& prefix);

}  // namespace file_faults
