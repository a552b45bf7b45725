#pragma once

#include "core/QXVector3.h"
#include "core/QXVector4.h"

#include <functional>
#include <string>

class QXByteArray;
class QXStringVector;
struct QXMatrix3D;

// Static helpers shared by the engine and the scripts. Texts are byte
// strings; searches compare bytes. The world-to-stage projections live with
// the camera (render/QXProjection), since they need the scene camera.
class QXUtils {
public:
    // Numbers and text.
    static bool checkTinyNumber(float a, float b);
    static bool checkIdentityMatrix(const QXMatrix3D& m);
    static int getNextPowerOfTwo(int n);
    // a + random * (b - a) from the engine's sequence: a value in [a, b).
    static float getRandomFixed(float a, float b);
    static float randomRange(float a, float b) { return getRandomFixed(a, b); }
    static float adjustRotate(float degrees);
    static int calcDirection(float dx, float dy);
    static std::string toString(int value, int radix, int width);
    static std::string toFixed(int digits, float value);
    // "%.2f" with trailing zero decimals trimmed: 3, 1.5, 1.25, never "-0".
    static std::string toText(float value);
    static float toNumber(const std::string& text);
    static int toInt(const std::string& text, int radix);
    static std::string toLowerCase(const std::string& text);
    static std::string toUpperCase(const std::string& text);

    // Strings and paths.
    static std::string trimPostfix(const std::string& path);
    static std::string getPostfix(const std::string& path);
    static std::string trimFilename(const std::string& path);
    static std::string getFilename(const std::string& path);
    // Fills list (or the shared static list when null) with the pieces
    // between separators, empty pieces kept, the last piece always included.
    static QXStringVector* splitString(const std::string& text, const std::string& separator,
                                       QXStringVector* list = nullptr);
    static std::string joinString(const QXStringVector& list, const std::string& separator);
    static std::string replaceString(const std::string& text, const std::string& from, const std::string& to);
    static int countString(const std::string& text, const std::string& sub, int limit = -1);
    // Removes spaces outside double-quoted runs and drops the quotes.
    static std::string eraseSpace(const std::string& text);
    static std::string encodeURI(const std::string& text);
    static std::string decodeURI(const std::string& text);
    // Passes the quoted runs (single, then double quotes) through convert, for
    // console output in the local code page. The result is held in a static
    // string until the next call.
    static const std::string& debugText(const std::string& text,
                                        const std::function<std::string(const std::string&)>& convert);

    // The 32-bit length-prefixed string of the engine's model, terrain, pack
    // and cache files (little-endian int32 byte count, then the bytes).
    static std::string readString(QXByteArray& bytes);
    static void writeString(QXByteArray& bytes, const std::string& text);

    // Moller-Trumbore ray/triangle test without face culling. On a hit out
    // holds (distance in units of the direction's length, u, v) and the
    // answer is distance > 0; out->w is never touched.
    static bool intersectTriangle(const QXVector3& origin, const QXVector3& direction, const QXVector3& a,
                                  const QXVector3& b, const QXVector3& c, QXVector4* out);
};
