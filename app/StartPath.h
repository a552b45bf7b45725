#pragma once

#include <string>
#include <vector>

// What the start path names: the file to fetch, the script to run first and
// the extra arguments for __ARGS__. The start path is the first command-line
// argument, else config.ini's path, else "./scripts/main.lua"; a "?" splits it
// into the file and an "&"-separated query whose first part names the main
// script.
class StartPath {
public:
    static constexpr const char* kDefaultPath = "./scripts/main.lua";
    static constexpr const char* kDefaultMainScript = "scripts/main.lua";

    // configPath: config.ini's path value, null when the key is absent.
    static StartPath resolve(const std::vector<std::string>& args, const char* configPath);
    static StartPath parse(const std::string& startPath);

    // The folder name __LUA_PATH__ carries for a main script.
    static std::string scriptFolder(const std::string& mainScript);

    // What is requested for the start file: in pack mode the pack server's
    // base address in front of it (a "/" is added when the base lacks one).
    std::string requestUrl(const std::string& packBaseUrl) const;

    // The server's argument vector: an empty text, then Server.lua and
    // Renew.lua in the "server/" folder next to the main script.
    std::vector<std::string> serverArguments() const;

    std::string startFile;
    std::string mainScript = kDefaultMainScript;
    std::vector<std::string> extraArgs;
    bool packMode = false;
};
