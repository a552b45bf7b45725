#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "bindings/BindingSupport.h"
#include "core/QXMatrix3D.h"
#include "core/QXUtils.h"
#include "core/QXVector3.h"
#include "core/QXVector4.h"
#include "platform/win32/QXPlatform.h"
#include "win32/AnsiText.h"

// QXUtils members whose script form differs from the engine call; named as
// the script sees them so that their error texts name the script function.
namespace utilsapi {

inline bool checkTinyNumber(float a, float b)
{
    return std::fabs(a - b) <= 0.001f;
}

// No matrix is no identity.
inline bool checkIdentityMatrix(QXMatrix3D* m)
{
    return m && QXUtils::checkIdentityMatrix(*m);
}

// Changes the case of the one-byte characters only: the second byte of a
// double-byte character can be an ASCII letter (D5 66 is one character,
// not a lead byte and an 'f'), and changing it makes another character.
inline std::string changeCase(const std::string& text, bool lower)
{
    std::string out = text;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t size = Win32Shim_CharSize(out, at);
        if (size == 1) {
            char& ch = out[at];
            if (lower && ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + 32);
            else if (!lower && ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 32);
        }
        at += size ? size : 1;
    }
    return out;
}

// The text is changed in place: the echo shows the change too.
inline std::string toLowerCase(std::string& text)
{
    text = changeCase(text, true);
    return text;
}

inline std::string toUpperCase(std::string& text)
{
    text = changeCase(text, false);
    return text;
}

inline std::string toFixed(float value, int digits)
{
    return QXUtils::toFixed(digits, value);
}

// The C library's decimal reading: leading blanks skipped, the longest
// number prefix, 0 when there is none.
inline float toNumber(std::string& text)
{
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

// With no out vector there is nowhere to put the hit: no hit.
inline bool intersectTriangle(QXVector3& origin, QXVector3& direction, QXVector3& corner1, QXVector3& corner2,
                              QXVector3& corner3, QXVector4* out)
{
    return out && QXUtils::intersectTriangle(origin, direction, corner1, corner2, corner3, out);
}

// The quoted parts converted from UTF-8 for the console, as the platform
// converts; a nil text is an empty one. The text is a byte string: the
// platform converts C strings, so a part is converted a piece between zero
// bytes at a time and the zero bytes stay.
inline std::string debugText(const std::string& text)
{
    return QXUtils::debugText(text, [](const std::string& part) {
        QXPlatform* platform = QXPlatform::instance;
        std::string out;
        std::size_t from = 0;
        while (true) {
            const std::size_t zero = part.find('\0', from);
            const std::string piece = part.substr(from, zero == std::string::npos ? std::string::npos : zero - from);
            const char* converted = platform ? platform->convert(piece.c_str(), true) : piece.c_str();
            out += converted ? converted : "";
            if (zero == std::string::npos)
                return out;
            out += '\0';
            from = zero + 1;
        }
    });
}

}  // namespace utilsapi
