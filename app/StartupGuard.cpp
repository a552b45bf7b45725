/*
 * Runs the body once and maps its outcome to an exit code.
 */
#include "app/StartupGuard.h"

#include <cstdio>
#include <exception>

int StartupGuard::run(const std::function<void()>& body)
{
    try {
        body();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        // Other thrown types carry no what(), so a fixed text is printed.
        std::fprintf(stderr, "start-up failed\n");
    }
    std::fflush(stderr);
    return kFailureExitCode;
}
