// What every font of the process shares: the faces found through fontconfig
// and the glyph sets of the descriptions in use. Fonts are made and released
// often (a text rasteriser makes one per text); their faces and glyphs stay
// here, so only the first font of a description pays for them.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "FaceHandle.h"
#include "GlyphSet.h"

namespace d3dxfont {

class FontLibrary {
public:
    static FontLibrary& instance();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The glyph set for a face name (ANSI code page), em height and style;
    // shared by every font of that description. Null only when FreeType is
    // missing.
    std::shared_ptr<GlyphSet> glyphSet(const std::string& ansiFaceName, int height, bool bold, bool italic);

    // Held while a font lays out or draws: glyph sets render through shared
    // faces.
    std::mutex& mutex() { return mMutex; }

private:
    FontLibrary();
    // Lets go of fontconfig's configuration with the process.
    ~FontLibrary();
    // The face of an installed family, opened once; null when fontconfig
    // knows no font of exactly that family.
    std::shared_ptr<FaceHandle> face(const std::string& family);
    std::shared_ptr<FaceHandle> openFace(const std::string& file, int index);

    using SetKey = std::tuple<std::string, int, bool, bool>;
    // Descriptions kept past their last font, most recently used first.
    static constexpr std::size_t kKeptSets = 48;

    std::mutex mMutex;
    std::shared_ptr<FreeTypeHandle> mFreeType;
    bool mFontconfigReady = false;
    std::map<std::string, std::shared_ptr<FaceHandle>> mFamilies;
    std::map<std::pair<std::string, int>, std::shared_ptr<FaceHandle>> mFaces;
    std::list<std::pair<SetKey, std::shared_ptr<GlyphSet>>> mSets;
};

}  // namespace d3dxfont
