// Runs a fuzz target's entry point once on every file given on the command
// line (directories are walked), so that a build without libFuzzer re-checks
// the committed corpus and every input that ever crashed.
#include "FuzzCheck.h"
#include "tests/support/LargestAllocation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

constexpr std::size_t kReplayMallocLimit = std::size_t(512) << 20;

int main(int argc, char** argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        // Absolute, since a target may change the current folder.
        const fs::path arg = fs::absolute(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            for (const auto& entry : fs::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    inputs.push_back(entry.path());
            }
        } else if (fs::is_regular_file(arg, ec)) {
            inputs.push_back(arg);
        }
        // A missing directory is a target without any crash reproducer yet.
    }
    // A fixed order keeps the output comparable between runs.
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::cerr << "no inputs found\n";
        return 1;
    }
    LargestAllocation::available();
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "cannot read " << path << "\n";
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::cerr << "running " << path.string() << " (" << bytes.size() << " bytes)\n";
        LargestAllocation::reset();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // As the fuzzing runs hold every input (tools/fuzz.sh): no input of
        // 64 KB has a reason to ask for one block of 512 MB.
        if (LargestAllocation::available() && LargestAllocation::get() > kReplayMallocLimit) {
            std::cerr << path.string() << " allocated one block of " << LargestAllocation::get() << " bytes, beyond "
                      << kReplayMallocLimit << "\n";
            return 1;
        }
    }
    std::cerr << inputs.size() << " inputs passed\n";
    return 0;
}
