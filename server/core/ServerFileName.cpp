#include "server/core/ServerFileName.h"

#include <vector>

namespace {

// The code page's double-byte characters, as the client's conversions read
// them: a lead byte 0x81-0xFE followed by a second byte 0x40-0xFE but 0x7F.
// A second byte may be 0x5C, the back slash's value, without being one.
bool isLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool isSecondByte(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Where each folder separator stands: every '/', and each back slash that
// is a character of its own (it separates folders where the scripts were
// written, so "..\" climbs there too). Slashes, colons and NUL are never
// second bytes, so only the back slash needs the walk.
std::vector<size_t> separators(const std::string& path)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (isLeadByte(c) && i + 1 < path.size() && isSecondByte(static_cast<unsigned char>(path[i + 1]))) {
            ++i;
            continue;
        }
        if (c == '/' || c == '\\')
            at.push_back(i);
    }
    return at;
}

}  // namespace

bool ServerFileName::isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string(":\0", 2)) == std::string::npos && separators(name).empty();
}

bool ServerFileName::staysInside(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const std::vector<size_t> cuts = separators(path);
    if (!cuts.empty() && cuts.front() == 0)
        return false;
    // A drive ("C:") names a folder of its own.
    if (path.size() >= 2 && path[1] == ':')
        return false;
    int depth = 0;
    size_t start = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const size_t end = k < cuts.size() ? cuts[k] : path.size();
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
