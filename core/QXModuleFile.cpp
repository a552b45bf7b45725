/*
 * Finds a shared library next to the running executable or at a given build path, opens it and
 * returns one symbol from it. The path list is tried in order, and the caller's accepts test
 * decides whether a found symbol ends the search.
 */
#include "core/QXModuleFile.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>

namespace {

std::string executableDirectory()
{
    char path[PATH_MAX];
    // readlink writes no terminating null, so the returned length bounds the string; one byte is
    // left spare.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    const std::string executable(path, static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

}  // namespace

namespace QXModuleFile {

std::vector<std::string> searchPaths(const char* fileName, const char* builtPath)
{
    std::vector<std::string> paths;
    const std::string directory = executableDirectory();
    if (!directory.empty())
        paths.push_back(directory + "/" + fileName);
    if (builtPath && std::find(paths.begin(), paths.end(), builtPath) == paths.end())
        paths.push_back(builtPath);
    return paths;
}

void* findEntry(const std::vector<std::string>& paths, const char* entryName,
                const std::function<bool(void* entry)>& accepts, const char* notOurs, std::string& why)
{
    why = "no path to look in";
    for (const std::string& path : paths) {
        // RTLD_NOW makes unresolved symbols fail here, where the next path can still be tried,
        // rather than at a later call.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* error = dlerror();
            why = error ? error : path + ": cannot be loaded";
            continue;
        }
        void* entry = dlsym(handle, entryName);
        if (entry && accepts(entry))
            return entry;
        why = path + ": " + notOurs;
    }
    return nullptr;
}

}  // namespace QXModuleFile
