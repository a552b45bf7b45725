#include "server/core/ServerFileName.h"

namespace {

bool isSeparator(char c)
{
    // A back slash separates folders where the scripts were written, so
    // "..\" climbs there too.
    return c == '/' || c == '\\';
}

}  // namespace

bool ServerFileName::isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool ServerFileName::staysInside(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos || isSeparator(path[0]))
        return false;
    // A drive ("C:") names a folder of its own.
    if (path.size() >= 2 && path[1] == ':')
        return false;
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const size_t length = end - start;
        if (length == 2 && path.compare(start, 2, "..") == 0) {
            if (--depth < 0)
                return false;
        } else if (length > 0 && !(length == 1 && path[start] == '.')) {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}
