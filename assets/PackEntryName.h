#pragma once

#include <string>

// Turns the name stored in a pack record into the full name the file is
// requested, delivered and cached under. Pack contents come from the network,
// so a name may not climb out of the pack's folder: ".." segments,
// backslashes, drive prefixes and NUL bytes are refused. A name that begins
// with "/" is taken as it is (appended to the folder, it stays inside it).
class PackEntryName {
public:
    static bool isSafe(const std::string& name);

    // folder ends in "/" (or is empty); false when the name is refused.
    static bool resolve(const std::string& folder, const std::string& name, std::string& fullName);
};
