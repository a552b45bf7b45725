#include "assets/PackEntryName.h"

// No separator is added: "ui/" and "a.png" give "ui/a.png", while "/a.png" stays unchanged.
std::string PackEntryName::resolve(const std::string& folder, const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    return folder + name;
}
