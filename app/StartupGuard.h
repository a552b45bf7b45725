#pragma once

#include <functional>

// Runs start-up (or anything else main cannot recover from) and turns an
// escaping exception into its message on standard error and a non-zero exit
// code, so a failed start never ends silently.
class StartupGuard {
public:
    static constexpr int kFailureExitCode = 1;

    // Returns 0 when body returned normally, kFailureExitCode otherwise.
    static int run(const std::function<void()>& body);
};
