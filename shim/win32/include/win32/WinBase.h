// Kernel half of the Win32 stand-in: clock, sleeps, module and directory
// queries, threads and process memory, over POSIX.
#pragma once

#include "win32/WinTypes.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u
#define MAX_PATH 260

// Milliseconds of a monotonic clock; wraps like the 32-bit original.
DWORD timeGetTime();
void Sleep(DWORD milliseconds);

HMODULE GetModuleHandleA(LPCSTR moduleName);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
// Security attributes, stack size and creation flags are accepted and ignored.
HANDLE CreateThread(void* attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Closing a running thread's handle lets the thread run on, as on Windows.
BOOL CloseHandle(HANDLE handle);
DWORD GetCurrentThreadId();

struct PROCESS_MEMORY_COUNTERS {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};

// Movable memory blocks, as the clipboard takes them.
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
typedef HANDLE HGLOBAL;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null on success, as the original.
HGLOBAL GlobalFree(HGLOBAL block);

HANDLE GetCurrentProcess();
BOOL K32GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size);
