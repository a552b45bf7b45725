// The process's resident set, which every benchmark reports with its
// figures.
#pragma once

#include <fstream>
#include <string>

// VmRSS of this process in MiB; 0 when it cannot be read.
inline double residentMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}
