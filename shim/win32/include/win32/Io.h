// C run-time file helpers of the Win32 stand-in. Paths may use "\" or "/";
// nothing here changes the working directory.
#pragma once

#include <string>

// The path with every "\" turned into "/".
std::string Win32Shim_NativePath(const char* path);

// 0 when the path exists (mode is ignored beyond existence), -1 otherwise.
int _access(const char* path, int mode);
// 0 on success, -1 otherwise (also when it exists already).
int _mkdir(const char* path);
