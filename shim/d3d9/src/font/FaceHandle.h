// Owners of FreeType's library and faces, shared by everything rendering
// through them, so no face goes before its last glyph set whatever the order
// of destruction.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace d3dxfont {

class FreeTypeHandle {
public:
    FreeTypeHandle();
    ~FreeTypeHandle();
    FreeTypeHandle(const FreeTypeHandle&) = delete;
    FreeTypeHandle& operator=(const FreeTypeHandle&) = delete;
    // Null when FreeType could not start.
    FT_Library get() const { return mLibrary; }

private:
    FT_Library mLibrary = nullptr;
};

class FaceHandle {
public:
    // Null face when the file does not open.
    FaceHandle(std::shared_ptr<FreeTypeHandle> library, const char* file, int index);
    ~FaceHandle();
    FaceHandle(const FaceHandle&) = delete;
    FaceHandle& operator=(const FaceHandle&) = delete;
    FT_Face get() const { return mFace; }

private:
    std::shared_ptr<FreeTypeHandle> mLibrary;
    FT_Face mFace = nullptr;
};

}  // namespace d3dxfont
