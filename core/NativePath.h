// The one conversion of a path the engine opens into the form the system
// takes. Which bytes separate folders depends on the code page (a 0x5C can
// be the second byte of a double-byte character), and the code page belongs
// to the platform layer above this library: the composition root installs
// the platform's converter once, before any script state reads a file.
#pragma once

#include <string>

class NativePath {
public:
    using Converter = std::string (*)(const char* path);

    // Installed once at start-up (again with the same converter is harmless).
    static void install(Converter converter) { sConverter = converter; }
    static bool installed() { return sConverter != nullptr; }
    // The path as the system opens it; without a converter, as given.
    static std::string of(const std::string& path) { return sConverter ? sConverter(path.c_str()) : path; }

private:
    static Converter sConverter;
};
