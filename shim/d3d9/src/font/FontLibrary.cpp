/*
 * Turns a font description into a shared glyph set. glyphSet() looks the description up in a
 * recency list; on a miss it converts the name to UTF-8, maps it to a family, asks face() for the
 * family and the fallback, and builds a set on both. face() asks fontconfig for a file, and
 * openFace() opens it through FreeType. The caches have no locking of their own, so callers hold
 * mutex() around glyphSet().
 */
#include "FontLibrary.h"

#include <fontconfig/fontconfig.h>

#include <cctype>

#include "FontFaceMap.h"
#include "win32/WinNls.h"

namespace d3dxfont {

namespace {

// Goes through UTF-16, calling each conversion once for the size and once for the data. Lengths
// are passed explicitly, so no terminator is counted. A failed sizing call gives an empty name,
// which then maps to the fallback family.
std::string ansiToUtf8(const std::string& ansi)
{
    if (ansi.empty())
        return ansi;
    int wideLength = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (wideLength <= 0)
        return std::string();
    std::u16string wide(static_cast<std::size_t>(wideLength), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], wideLength);
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &out[0], length, nullptr, nullptr);
    return out;
}

bool sameFamily(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

FontLibrary& FontLibrary::instance()
{
    static FontLibrary library;
    return library;
}

FontLibrary::FontLibrary() : mFreeType(std::make_shared<FreeTypeHandle>())
{
    mFontconfigReady = FcInit() == FcTrue;
}

// Fontconfig is left to the process's exit: it is process-wide, and once
// the browser pop-up has opened, GTK and WebKit hold its caches too, so
// finalising it here fails its own assertion and aborts a clean ending.
FontLibrary::~FontLibrary() = default;

// Keyed by file and index, since one file can hold several faces and two families can lead to the
// same one. A failed open is stored as null, so it is not tried again.
std::shared_ptr<FaceHandle> FontLibrary::openFace(const std::string& file, int index)
{
    auto key = std::make_pair(file, index);
    auto found = mFaces.find(key);
    if (found != mFaces.end())
        return found->second;
    auto opened = std::make_shared<FaceHandle>(mFreeType, file.c_str(), index);
    if (!opened->get())
        opened.reset();
    mFaces[key] = opened;
    return opened;
}

std::shared_ptr<FaceHandle> FontLibrary::face(const std::string& family)
{
    auto found = mFamilies.find(family);
    if (found != mFamilies.end())
        return found->second;
    std::shared_ptr<FaceHandle> result;
    if (mFreeType->get() && mFontconfigReady) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // FcFontMatch expects a pattern that has been through both substitutions.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult matched = FcResultNoMatch;
        FcPattern* font = FcFontMatch(nullptr, pattern, &matched);
        FcChar8* file = nullptr;
        FcChar8* matchedFamily = nullptr;
        int index = 0;
        // fontconfig always offers some font: only the asked family counts.
        if (font && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            bool exact = false;
            // A font may list several family names, for example in different languages; a match on
            // one of them is enough.
            for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i)
                exact = exact || sameFamily(reinterpret_cast<const char*>(matchedFamily), family);
            // The file string belongs to the matched pattern, so the face is opened before that
            // pattern is destroyed.
            if (exact)
                result = openFace(reinterpret_cast<const char*>(file), index);
        }
        if (font)
            FcPatternDestroy(font);
        FcPatternDestroy(pattern);
    }
    // Misses are kept as well: a family not found once stays null for the life of the process.
    mFamilies[family] = result;
    return result;
}

std::shared_ptr<GlyphSet> FontLibrary::glyphSet(const std::string& ansiFaceName, int height, bool bold, bool italic)
{
    if (!mFreeType->get())
        return nullptr;
    // The key holds the name as asked for, before mapping, so two names for one family get
    // separate sets.
    SetKey key(ansiFaceName, height, bold, italic);
    for (auto it = mSets.begin(); it != mSets.end(); ++it) {
        if (it->first == key) {
            // Splicing moves the node without invalidating the iterator, so it can still be read
            // on the next line.
            mSets.splice(mSets.begin(), mSets, it);
            return it->second;
        }
    }
    std::shared_ptr<FaceHandle> fallback = face(kFallbackFamily);
    std::string family = familyForFaceName(ansiToUtf8(ansiFaceName));
    std::shared_ptr<FaceHandle> primary = family == kFallbackFamily ? fallback : face(family);
    auto made = std::make_shared<GlyphSet>(primary, fallback, height, bold, italic);
    mSets.emplace_front(key, made);
    // Eviction drops just the list's reference; fonts that still hold the set keep it alive.
    if (mSets.size() > kKeptSets)
        mSets.pop_back();
    return made;
}

}  // namespace d3dxfont
