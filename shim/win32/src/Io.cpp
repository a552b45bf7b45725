#include "win32/Io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

std::string Win32Shim_NativePath(const char* path)
{
    std::string native = path ? path : "";
    std::replace(native.begin(), native.end(), '\\', '/');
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
