/*
 * Turns numbers into text and back, cuts and rebuilds strings and paths, and answers small
 * geometry questions. Unusable input mostly yields a fallback such as 0 or an empty string instead
 * of an error. Two results live in statics, the default list of splitString and the string of
 * debugText, and the next call that uses one overwrites it. eraseSpace splits into a list of its
 * own and so leaves the shared one alone.
 */
#include "core/QXUtils.h"

#include "core/QXByteArray.h"
#include "core/QXMatrix3D.h"
#include "core/QXRandom.h"
#include "core/QXStringVector.h"
#include "core/ScriptNumber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string format(const char* fmt, double value)
{
    char buf[512];
    std::snprintf(buf, sizeof(buf), fmt, value);
    return buf;
}

std::string formatInt(const char* fmt, int value)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), fmt, value);
    return buf;
}

// One quote pass of debugText: pieces after an odd number of quotes (up to
// and including the closing quote) are converted, the rest copied.
std::string convertQuoted(const std::string& text, char quote,
                          const std::function<std::string(const std::string&)>& convert)
{
    std::string out;
    size_t start = 0;
    bool inside = false;
    for (size_t pos = text.find(quote); pos != std::string::npos; pos = text.find(quote, start)) {
        const std::string piece = text.substr(start, pos + 1 - start);
        out += inside ? convert(piece) : piece;
        inside = !inside;
        start = pos + 1;
    }
    out += text.substr(start);
    return out;
}

}  // namespace

bool QXUtils::checkTinyNumber(float a, float b)
{
    return std::fabs(a - b) <= 0.001f;
}

bool QXUtils::checkIdentityMatrix(const QXMatrix3D& m)
{
    for (int i = 0; i < 16; ++i) {
        // Elements 0, 5, 10 and 15 form the diagonal. The comparison is exact, so a matrix with
        // rounding error does not pass.
        const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
        if (m.m[i] != expected)
            return false;
    }
    return true;
}

int QXUtils::getNextPowerOfTwo(int n)
{
    // Ends at the smallest power not below n: 5 gives 8, 8 stays 8, and 0 or a negative n gives 1.
    int p = 1;
    // Stops before overflowing; inputs above 2^30 answer 2^30.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

float QXUtils::getRandomFixed(float a, float b)
{
    // The leading :: matters: the class's own randomRange calls back here, so an unqualified name
    // would recurse without end.
    return ::randomRange(a, b);
}

float QXUtils::adjustRotate(float degrees)
{
    // Out-of-range floats would make the integer conversion undefined.
    if (!(std::fabs(degrees) < 2147483520.0f))
        return 0.0f;
    // The cast drops the fraction and % keeps the sign, hence the correction: -90.5 becomes -90,
    // then 270.
    int d = static_cast<int>(degrees) % 360;
    if (d < 0)
        d += 360;
    return static_cast<float>(d);
}

// Negative y is 0 degrees, positive x 90, positive y 180 and negative x 270. atan covers only half
// a turn, so the sign of dx picks the half: (1, 1) gives 45 + 90 = 135.
int QXUtils::calcDirection(float dx, float dy)
{
    if (dx == 0.0f)
        return dy > 0.0f ? 180 : 0;
    float deg = static_cast<float>(std::atan(static_cast<double>(dy / dx)) / 0.017453292);
    deg += dx > 0.0f ? 90.0f : 270.0f;
    // A target a script stored as NaN or infinity gives no angle: facing 0.
    return ScriptNumber::toInteger<int>(deg);
}

std::string QXUtils::toString(int value, int radix, int width)
{
    if (radix == 16) {
        // The width is a minimum, not a cut: 255 at width 4 gives 00ff, but 291 at width 2 still
        // gives 123.
        const char* fmt = width == 2 ? "%02x" : width == 4 ? "%04x" : width == 6 ? "%06x" : "%08x";
        return formatInt(fmt, value);
    }
    if (radix == 8)
        return formatInt("%o", value);
    return formatInt("%d", value);
}

std::string QXUtils::toFixed(int digits, float value)
{
    const char* fmt = digits == 1 ? "%.1f" : digits == 4 ? "%.4f" : digits == 6 ? "%.6f" : "%.2f";
    return format(fmt, value);
}

std::string QXUtils::toText(float value)
{
    std::string s = format("%.2f", value);
    const size_t n = s.size();
    if (n >= 3 && s.compare(n - 3, 3, ".00") == 0) {
        s.erase(n - 3);
        // A small negative such as -0.001 prints as -0.00 and would leave -0 here.
        if (s == "-0")
            s = "0";
    } else if (n > 0 && s[n - 1] == '0') {
        s.erase(n - 1);
    }
    return s;
}

float QXUtils::toNumber(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

int QXUtils::toInt(const std::string& text, int radix)
{
    if (text.empty())
        return 0;
    if (radix == 16) {
        unsigned int v = 0;
        // At most eight characters are read, so the value fits 32 bits; ffffffff comes back as -1.
        std::sscanf(text.c_str(), "%8x", &v);
        return static_cast<int>(v);
    }
    if (radix == 8) {
        unsigned int v = 0;
        std::sscanf(text.c_str(), "%o", &v);
        return static_cast<int>(v);
    }
    int v = 0;
    std::sscanf(text.c_str(), "%d", &v);
    return v;
}

std::string QXUtils::toLowerCase(const std::string& text)
{
    std::string s = text;
    for (char& ch : s) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    }
    return s;
}

std::string QXUtils::toUpperCase(const std::string& text)
{
    std::string s = text;
    for (char& ch : s) {
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 32);
    }
    return s;
}

// dir/a.png gives dir/a here and .png from getPostfix; without a dot both answer an empty string,
// not the path.
std::string QXUtils::trimPostfix(const std::string& path)
{
    const size_t pos = path.rfind('.');
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string QXUtils::getPostfix(const std::string& path)
{
    const size_t pos = path.rfind('.');
    return pos == std::string::npos ? std::string() : path.substr(pos);
}

std::string QXUtils::trimFilename(const std::string& path)
{
    const size_t pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string QXUtils::getFilename(const std::string& path)
{
    const size_t pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(pos + 1);
}

QXStringVector* QXUtils::splitString(const std::string& text, const std::string& separator, QXStringVector* list)
{
    static QXStringVector sList;
    QXStringVector* out = list ? list : &sList;
    out->clear();
    size_t pos = 0;
    // An empty separator would match at pos forever, so it yields the whole text as one piece.
    // With a comma, a,,b gives a, an empty piece and b.
    if (!separator.empty()) {
        for (size_t i = text.find(separator); i != std::string::npos; i = text.find(separator, pos)) {
            out->push(text.substr(pos, i - pos));
            pos = i + separator.size();
        }
    }
    out->push(text.substr(pos));
    return out;
}

std::string QXUtils::joinString(const QXStringVector& list, const std::string& separator)
{
    std::string out;
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += separator;
        out += list[static_cast<size_t>(i)];
    }
    return out;
}

std::string QXUtils::replaceString(const std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    std::string out;
    size_t pos = 0;
    // The search continues in text, not in out, so inserted text is never replaced again: aab with
    // a turned into aa gives aaaab.
    for (size_t i = text.find(from); i != std::string::npos; i = text.find(from, pos)) {
        out.append(text, pos, i - pos);
        out += to;
        pos = i + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

int QXUtils::countString(const std::string& text, const std::string& sub, int limit)
{
    if (sub.empty())
        return 0;
    int count = 0;
    // Matches do not overlap: aaaa holds aa twice, at 0 and 2. With limit 2 the second one is left
    // out.
    for (size_t i = text.find(sub); i != std::string::npos; i = text.find(sub, i + sub.size())) {
        if (limit >= 0 && i >= static_cast<size_t>(limit))
            break;
        ++count;
    }
    return count;
}

std::string QXUtils::eraseSpace(const std::string& text)
{
    QXStringVector pieces;
    splitString(text, "\"", &pieces);
    std::string out;
    for (int i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[static_cast<size_t>(i)];
        // Splitting at the quotes puts quoted text at odd indices: a b "c d" e becomes abc de. An
        // unclosed quote keeps the spaces up to the end.
        if (i % 2 == 1) {
            out += piece;
            continue;
        }
        for (char ch : piece) {
            if (ch != ' ')
                out += ch;
        }
    }
    return out;
}

std::string QXUtils::encodeURI(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // unsigned matters: as signed chars, bytes from 128 up would be negative and pass as ASCII.
    // Byte 233 becomes %e9.
    for (unsigned char ch : text) {
        if (ch < 128) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

std::string QXUtils::decodeURI(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // Near the end there may be one digit or none; i later moves by the digits actually taken,
        // so it never passes the end.
        const std::string digits = text.substr(i + 1, 2);
        unsigned int v = 0;
        // Non-hexadecimal digits convert nothing and leave 0.
        if (!digits.empty())
            std::sscanf(digits.c_str(), "%8x", &v);
        out += static_cast<char>(v & 255u);
        i += 1 + digits.size();
    }
    return out;
}

const std::string& QXUtils::debugText(const std::string& text,
                                      const std::function<std::string(const std::string&)>& convert)
{
    static std::string sResult;
    // The double-quote pass reads the result of the single-quote pass, so text inside both kinds
    // is converted twice.
    sResult = convertQuoted(convertQuoted(text, '\'', convert), '"', convert);
    return sResult;
}

std::string QXUtils::readString(QXByteArray& bytes)
{
    return bytes.readString();
}

void QXUtils::writeString(QXByteArray& bytes, const std::string& text)
{
    bytes.writeString(text);
}

// out must not be null, and its y and z may change even on a miss. For the triangle (0,0,0),
// (1,0,0), (0,1,0), origin (0.25, 0.25, 1) and direction (0, 0, -1), out gets x 1, y 0.25 and z
// 0.25.
bool QXUtils::intersectTriangle(const QXVector3& origin, const QXVector3& direction, const QXVector3& a,
                                const QXVector3& b, const QXVector3& c, QXVector4* out)
{
    QXVector3 e1, e2, p, t0, q;
    b.subtract(a, &e1);
    c.subtract(a, &e2);
    direction.crossProduct(e2, &p);
    float det = e1.dotProduct(p);
    // The sign of det tells which side the ray meets. Turning t0 around together with det lets the
    // tests below assume a positive det.
    if (det > 0.0f) {
        origin.subtract(a, &t0);
    } else {
        a.subtract(origin, &t0);
        det = -det;
    }
    if (det < 0.0001f)
        return false;
    // u and v are still scaled by det, so they are compared with det instead of 1 and a miss costs
    // no division.
    const float u = t0.dotProduct(p);
    out->y = u;
    if (u < 0.0f || u > det)
        return false;
    t0.crossProduct(e1, &q);
    const float v = direction.dotProduct(q);
    out->z = v;
    if (v < 0.0f || u + v > det)
        return false;
    out->x = e2.dotProduct(q) / det;
    out->y = u / det;
    out->z = v / det;
    return out->x > 0.0f;
}
