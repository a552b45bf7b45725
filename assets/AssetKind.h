#pragma once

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

}  // namespace AssetKind
