#include "assets/PackEntryName.h"

bool PackEntryName::isSafe(const std::string& name)
{
    // A leading "/" stays inside: the name is appended to the pack's folder.
    if (name.empty())
        return false;
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos ||
        name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool PackEntryName::resolve(const std::string& folder, const std::string& name, std::string& fullName)
{
    if (!isSafe(name))
        return false;
    fullName = folder + name;
    return true;
}
