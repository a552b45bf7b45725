// The process's resident set, which every benchmark reports with its
// figures.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// VmRSS of this process in KiB; 0 when it cannot be read.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// VmRSS of this process in MiB; 0 when it cannot be read.
inline double residentMiB()
{
    return static_cast<double>(residentKiB()) / 1024.0;
}
