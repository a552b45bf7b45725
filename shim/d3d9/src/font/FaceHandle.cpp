#include "FaceHandle.h"

namespace d3dxfont {

FreeTypeHandle::FreeTypeHandle()
{
    if (FT_Init_FreeType(&mLibrary) != 0)
        mLibrary = nullptr;
}

FreeTypeHandle::~FreeTypeHandle()
{
    if (mLibrary)
        FT_Done_FreeType(mLibrary);
}

FaceHandle::FaceHandle(std::shared_ptr<FreeTypeHandle> library, const char* file, int index)
    : mLibrary(std::move(library))
{
    if (!mLibrary->get() || FT_New_Face(mLibrary->get(), file, index, &mFace) != 0)
        mFace = nullptr;
}

FaceHandle::~FaceHandle()
{
    // Frees the sizes glyph sets made on the face too.
    if (mFace)
        FT_Done_Face(mFace);
}

}  // namespace d3dxfont
