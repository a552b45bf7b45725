#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "WindowInternal.h"
#include "win32/WinUser.h"

extern char** environ;

namespace {

// ShellExecute's codes below 33 are failures.
constexpr std::uintptr_t kFileNotFound = 2;
constexpr std::uintptr_t kStarted = 42;

HINSTANCE result(std::uintptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show)
{
    // Only the one use the engine makes: the desktop's opener on a URL.
    if (!verb || std::strcmp(verb, "open") != 0 || !file || std::strcmp(file, "explorer.exe") != 0 || !parameters ||
        !*parameters || parameters[0] == '-')
        return result(kFileNotFound);
    // The opener takes UTF-8; the URL comes in the code page, as every
    // text of the A calls does.
    std::string target = Win32Shim_AnsiToUtf8(parameters);
    char opener[] = "xdg-open";
    char* argv[] = {opener, target.data(), nullptr};
    // The URL is one argument of the opener; no shell reads it.
    pid_t child = 0;
    if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0)
        return result(kFileNotFound);
    // Without a desktop environment xdg-open runs the browser itself and
    // returns only when it closes: the game must not wait for that. A thread
    // of its own reaps it, so that no zombie stays behind; it shares nothing.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return result(kStarted);
}
