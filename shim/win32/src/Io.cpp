#include "win32/Io.h"

#include <sys/stat.h>
#include <unistd.h>

#include "win32/AnsiText.h"

std::string Win32Shim_NativePath(const char* path)
{
    std::string native = path ? path : "";
    // A 0x5C that is the second byte of a double-byte character is part of
    // the name, not a separator.
    for (std::size_t i = 0; i < native.size();) {
        const std::size_t n = Win32Shim_CharSize(native, i);
        if (n == 1 && native[i] == '\\')
            native[i] = '/';
        i += n;
    }
    return native;
}

int _access(const char* path, int mode)
{
    if (!path)
        return -1;
    return access(Win32Shim_NativePath(path).c_str(), F_OK) == 0 ? 0 : -1;
}

int _mkdir(const char* path)
{
    if (!path)
        return -1;
    return mkdir(Win32Shim_NativePath(path).c_str(), 0777) == 0 ? 0 : -1;
}
