#pragma once

#include <functional>
#include <string>
#include <vector>

// The engine's own modules: code most runs never need (GTK and WebKit for
// the browser pop-up, libcurl for downloads), built as shared libraries next
// to the executable and opened on first use, so they cost nothing at start.
namespace QXModuleFile {

// Where to look for fileName: next to the executable, then builtPath (where
// the build put it, for tests and benchmarks built in other folders; null
// when there is none).
std::vector<std::string> searchPaths(const char* fileName, const char* builtPath);

// Opens the paths in turn and answers the first entryName symbol accepts
// takes; null when none does, with why saying the last failure (the loader's
// message, or the path and notOurs). A module, once open, is never closed:
// the libraries it brings keep process-wide state and threads.
void* findEntry(const std::vector<std::string>& paths, const char* entryName,
                const std::function<bool(void* entry)>& accepts, const char* notOurs, std::string& why);

}  // namespace QXModuleFile
