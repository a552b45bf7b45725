/*
 * Answers clock, path and process queries of the Win32 API from Linux sources: the steady clock,
 * /proc and getcwd. The calls share only the process handle, a constant that the memory query
 * checks.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "win32/WinBase.h"

struct HINSTANCE__ {
    int unused = 0;
};

DWORD timeGetTime()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps only the low bits, so the count wraps in time; an unsigned difference of two
    // readings stays right across the wrap.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    // Only the program's own module is known.
    static HINSTANCE__ program;
    return moduleName ? nullptr : &program;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (!fileName || size == 0)
        return 0;
    // readlink writes no terminator, hence the byte held back: with a size of 260 at most 259
    // bytes arrive, and a longer path is cut without an error.
    ssize_t n = readlink("/proc/self/exe", fileName, size - 1);
    if (n < 0)
        return 0;
    fileName[n] = '\0';
    return static_cast<DWORD>(n);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    char path[4096];
    if (!getcwd(path, sizeof path))
        return 0;
    DWORD length = static_cast<DWORD>(std::strlen(path));
    // Too small a buffer is answered with the size needed, terminator included.
    if (!buffer || size <= length)
        return length + 1;
    // For /tmp a size of 5 returns 4, while a size of 4 copies nothing and returns 5.
    std::memcpy(buffer, path, length + 1);
    return length;
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

BOOL K32GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size)
{
    if (process != GetCurrentProcess() || !counters || size < sizeof(PROCESS_MEMORY_COUNTERS))
        return FALSE;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return FALSE;
    unsigned long pagesTotal = 0, pagesResident = 0;
    int read = std::fscanf(statm, "%lu %lu", &pagesTotal, &pagesResident);
    std::fclose(statm);
    if (read != 2)
        return FALSE;
    std::memset(counters, 0, sizeof *counters);
    counters->cb = sizeof *counters;
    // statm counts pages: with pages of 4096 bytes, 1000 resident ones make 4096000. It has no
    // high-water mark, so the peaks repeat the current values.
    SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    counters->WorkingSetSize = pagesResident * page;
    counters->PeakWorkingSetSize = counters->WorkingSetSize;
    counters->PagefileUsage = pagesTotal * page;
    counters->PeakPagefileUsage = counters->PagefileUsage;
    return TRUE;
}
