/*
 * Chooses the font family that stands in for a requested face name. The name is compared with the
 * table from the top and the first match gives the family; an empty name gets the CJK fallback,
 * and an unlisted one is handed back unchanged.
 */
#include "FontFaceMap.h"

#include <cctype>

namespace d3dxfont {

const char* const kFallbackFamily = "WenQuanYi Micro Hei Mono";

namespace {

struct FaceMapping {
    const char* faceName;
    const char* family;
};

// Chinese faces go to the CJK family; western ones to DejaVu, whose glyphs
// the font narrows into the half-em cells of the engine's layout.
const FaceMapping kFaceMap[] = {
    {"\xE5\xAE\x8B\xE4\xBD\x93", kFallbackFamily},  // SimSun
    {"SimSun", kFallbackFamily},
    {"\xE6\x96\xB0\xE5\xAE\x8B\xE4\xBD\x93", kFallbackFamily},  // NSimSun
    {"NSimSun", kFallbackFamily},
    {"\xE9\xBB\x91\xE4\xBD\x93", kFallbackFamily},  // SimHei
    {"SimHei", kFallbackFamily},
    {"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91", kFallbackFamily},  // Microsoft YaHei
    {"Microsoft YaHei", kFallbackFamily},
    {"\xE6\xA5\xB7\xE4\xBD\x93", kFallbackFamily},  // KaiTi
    {"KaiTi", kFallbackFamily},
    {"\xE4\xBB\xBF\xE5\xAE\x8B", kFallbackFamily},  // FangSong
    {"FangSong", kFallbackFamily},
    {"\xE5\xB9\xBC\xE5\x9C\x86", kFallbackFamily},  // YouYuan
    {"YouYuan", kFallbackFamily},
    {"\xE9\x9A\xB6\xE4\xB9\xA6", kFallbackFamily},  // LiSu
    {"LiSu", kFallbackFamily},
    {"Arial", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Segoe UI", "DejaVu Sans"},
    {"MS Sans Serif", "DejaVu Sans"},
    {"Times New Roman", "DejaVu Serif"},
    {"Georgia", "DejaVu Serif"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},
    {"Consolas", "DejaVu Sans Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
};

// Ignores case. The unsigned char casts are needed because UTF-8 bytes above 0x7F may be negative
// as char, which std::tolower does not accept.
bool sameName(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both names must end together: "Courier" against "Courier New" leaves the loop at 7 with a
    // space still in b, so it does not match.
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::string familyForFaceName(const std::string& utf8Name)
{
    if (utf8Name.empty())
        return kFallbackFamily;
    for (const FaceMapping& mapping : kFaceMap)
        if (sameName(utf8Name, mapping.faceName))
            return mapping.family;
    // Passed on as it is, so a family can also be asked for by its own name.
    return utf8Name;
}

}  // namespace d3dxfont
