/*
 * Tells why a path cannot name a map file, or answers an empty string when it can. The folder and
 * ending tests look at the resolved parts, so maps/../db/x counts as db/x.
 */
#include "server/world/MapFileName.h"

#include <strings.h>

#include <vector>

#include "server/core/ServerFileName.h"

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The folders of the path after "." and ".." are resolved; the path stays
// inside its folder (checked before), so a ".." always has one to drop.
std::vector<std::string> resolvedParts(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The last part has no separator behind it and ends at path.size(). For example,
    // maps\x/../a.map gives maps and a.map.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

bool endsWithNoCase(const std::string& text, const char* ending)
{
    const size_t length = std::char_traits<char>::length(ending);
    // The size test comes first, or the pointer would start before the text.
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

}  // namespace

std::string MapFileName::problem(const std::string& path)
{
    if (!ServerFileName::staysInside(path))
        return "a map file stays inside the server's folder";
    const std::vector<std::string> parts = resolvedParts(path);
    // A path like "a/.." resolves to nothing, and parts[0] and parts.back() below need a part.
    if (parts.empty())
        return "no file name";
    // Only the first folder is compared, in any case: DB/x is refused here, maps/db/x is not.
    if (strcasecmp(parts[0].c_str(), "db") == 0 || strcasecmp(parts[0].c_str(), "log") == 0)
        return "the server's databases and logs are no map files";
    if (endsWithNoCase(parts.back(), ".lua"))
        return "a script is no map file";
    return {};
}
