#pragma once

#include <string>

// Where the map functions may read and write map files: inside the server's
// folder (relative, no NUL byte, no ".." above the folder, no drive), not
// in the folders of its databases and logs (db/, log/) and never a script
// (a name ending in .lua), so a map can neither replace nor be read from the
// server's own files. Folder names and the ending are compared without
// case, as on the systems the scripts were written for.
class MapFileName {
public:
    // Why the path is refused; empty when it is a map file name.
    static std::string problem(const std::string& path);
};
