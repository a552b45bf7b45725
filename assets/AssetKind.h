#pragma once

#include <cstdint>
#include <string>

// The kinds a file's extension names (QXUtils::getPostfix, the dot
// included), compared exactly, case included: what the asset queue builds
// from a file, and what a download of it may hold.
namespace AssetKind {

inline bool isTexture(const std::string& ext)
{
    return ext == ".png" || ext == ".jpg" || ext == ".atf" || ext == ".dds";
}

inline bool isDocument(const std::string& ext)
{
    return ext == ".xml" || ext == ".particle" || ext == ".particlex" || ext == ".effect" || ext == ".layout" ||
           ext == ".scene" || ext == ".story";
}

// Lines that become a config file or an animation set.
inline bool isText(const std::string& ext)
{
    return ext == ".txt" || ext == ".ini";
}

// What the queue's build of a kind may hold per byte of the file it keeps
// (the kind's total budget in docs/LIMITS.md): a kept file is charged this
// many bytes a byte against the one total of what the queue holds, since
// some kinds build a hundred times what they arrive in and then let the
// bytes go (a map empties them once its grid is built). Pictures count
// their bytes: their pixels have a bound of their own and reach the device
// only when drawn.
inline uint64_t builtBytesPerByte(const std::string& ext)
{
    if (ext == ".map")
        return 128;
    if (ext == ".story")
        return 64;
    if (ext == ".layout")
        return 48;
    if (ext == ".mesh" || ext == ".pack" || isDocument(ext))
        return 24;
    if (isText(ext))
        return 16;
    if (ext == ".skeleton")
        return 8;
    if (ext == ".terrain")
        return 2;
    return 1;
}

}  // namespace AssetKind
