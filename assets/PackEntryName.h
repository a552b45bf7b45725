#pragma once

#include <string>

// Turns the name stored in a pack record into the full name the file is
// requested, delivered and cached under: a name that begins with "/" is taken
// as it is, any other is put after the pack's folder. Full names are only
// keys (of the asset tables, the cache index and the script store), never
// opened as paths, so no character of a name is refused.
class PackEntryName {
public:
    // folder ends in "/" (or is empty).
    static std::string resolve(const std::string& folder, const std::string& name);
};
