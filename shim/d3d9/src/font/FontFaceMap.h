// The face names content asks for, mapped to families installed on Linux.
#pragma once

#include <string>

namespace d3dxfont {

// The family every glyph falls back to: it covers CJK and ASCII.
extern const char* const kFallbackFamily;

// The family for a face name given in UTF-8: the mapped family for a name
// the table knows (compared without regard to ASCII case), else the name
// itself, which is used only when a font of that family is installed.
// An empty name gives the fallback family.
std::string familyForFaceName(const std::string& utf8Name);

}  // namespace d3dxfont
