#pragma once

#include <string>

// Rules for names that scripts (and, through them, clients) turn into paths
// of the server's files: databases under ./db/, logs under ./log/. Names are
// bytes of the code page the scripts were written in: a back slash that is
// the second byte of a double-byte character is part of that character, not
// a folder separator, as the client's conversions read it.
class ServerFileName {
public:
    // One file name of its own: not empty, not "." or "..", and without a
    // folder separator, drive colon or NUL byte.
    static bool isPlainName(const std::string& name);
    // A relative path that stays inside the server's folder: not empty, no
    // NUL byte (it would cut off what the engine appends), not absolute, and
    // no ".." that climbs above the folder it starts in.
    static bool staysInside(const std::string& path);
};
