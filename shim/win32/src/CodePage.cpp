#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "WindowInternal.h"
#include "win32/WinNls.h"

namespace {

constexpr UINT kDefaultAnsiCodePage = 936;

UINT resolve(UINT codePage)
{
    return codePage == CP_ACP ? GetACP() : codePage;
}

std::string iconvName(UINT codePage)
{
    switch (codePage) {
    case CP_UTF8:
        return "UTF-8";
    case 936:
        return "GBK";
    default:
        return "CP" + std::to_string(codePage);
    }
}

// Opening a converter loads and later unloads its gconv module: kept open
// per thread (a descriptor must not be shared between threads), so text typed
// a character at a time does not pay that on every character.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters()
    {
        for (auto& entry : mOpen)
            iconv_close(entry.second);
    }

    // Reset to the initial shift state; (iconv_t)-1 for an unknown pair.
    iconv_t get(const std::string& from, const std::string& to)
    {
        const std::string key = from + '\n' + to;
        auto found = mOpen.find(key);
        if (found != mOpen.end()) {
            iconv(found->second, nullptr, nullptr, nullptr, nullptr);
            return found->second;
        }
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1))
            mOpen.emplace(key, cd);
        return cd;
    }

private:
    std::map<std::string, iconv_t> mOpen;
};

// How many bytes of UTF-16LE input at `at` make one character: a high
// surrogate with its low one is a single character (an emoji) that the code
// page cannot hold, and gets one replacement, not one per half.
size_t utf16CharacterBytes(const char* at, size_t left)
{
    if (left < 4)
        return left < 2 ? left : 2;
    const unsigned first = static_cast<unsigned char>(at[0]) | (static_cast<unsigned char>(at[1]) << 8);
    const unsigned second = static_cast<unsigned char>(at[2]) | (static_cast<unsigned char>(at[3]) << 8);
    const bool pair = first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF;
    return pair ? 4 : 2;
}

// Converts with iconv, putting `replacement` (already in the target
// encoding) for every input unit it cannot read: one byte of a code page,
// one character of UTF-16 (inStep 2). False when the code page is unknown.
bool convert(const std::string& from, const std::string& to, const char* in, size_t inLength,
             const std::string& replacement, size_t inStep, std::string& out, bool* replaced)
{
    thread_local Converters converters;
    iconv_t cd = converters.get(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    std::vector<char> buffer(4 * inLength + 16);
    char* src = const_cast<char*>(in);
    size_t left = inLength;
    while (left > 0) {
        char* dst = buffer.data();
        size_t room = buffer.size();
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (cut-off sequence): skip one unit and mark it.
        size_t skip = inStep == 2 ? utf16CharacterBytes(src, left) : (left < inStep ? left : inStep);
        src += skip;
        left -= skip;
        out += replacement;
        if (replaced)
            *replaced = true;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

}  // namespace

UINT GetACP()
{
    // Read once: the code page is a property of the process.
    static const UINT codePage = [] {
        const char* setting = std::getenv("QX_CODEPAGE");
        if (!setting || !*setting)
            return kDefaultAnsiCodePage;
        char* end = nullptr;
        unsigned long value = std::strtoul(setting, &end, 10);
        return (*end == '\0' && value > 0 && value < 65536) ? static_cast<UINT>(value) : kDefaultAnsiCodePage;
    }();
    return codePage;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR dest, int destLength)
{
    if (!source || sourceLength == 0 || sourceLength < -1 || destLength < 0)
        return 0;
    size_t length = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    std::string utf16;
    static const std::string kReplacement("\xFD\xFF", 2);
    if (!convert(iconvName(resolve(codePage)), "UTF-16LE", source, length, kReplacement, 1, utf16, nullptr))
        return 0;
    size_t count = utf16.size() / 2;
    if (destLength == 0)
        return static_cast<int>(count);
    if (!dest || count > static_cast<size_t>(destLength))
        return 0;
    for (size_t i = 0; i < count; ++i)
        dest[i] = static_cast<WCHAR>(static_cast<unsigned char>(utf16[2 * i]) |
                                     (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    return static_cast<int>(count);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR dest, int destLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    if (!source || sourceLength == 0 || sourceLength < -1 || destLength < 0)
        return 0;
    size_t length = static_cast<size_t>(sourceLength);
    if (sourceLength == -1) {
        length = 0;
        while (source[length])
            ++length;
        ++length;
    }
    std::string utf16(length * 2, '\0');
    for (size_t i = 0; i < length; ++i) {
        utf16[2 * i] = static_cast<char>(source[i] & 0xff);
        utf16[2 * i + 1] = static_cast<char>(source[i] >> 8);
    }
    UINT target = resolve(codePage);
    std::string replacement = (defaultChar && target != CP_UTF8) ? std::string(defaultChar, 1) : "?";
    std::string out;
    bool replaced = false;
    if (!convert("UTF-16LE", iconvName(target), utf16.data(), utf16.size(), replacement, 2, out, &replaced))
        return 0;
    if (usedDefaultChar)
        *usedDefaultChar = replaced ? TRUE : FALSE;
    if (destLength == 0)
        return static_cast<int>(out.size());
    if (!dest || out.size() > static_cast<size_t>(destLength))
        return 0;
    std::memcpy(dest, out.data(), out.size());
    return static_cast<int>(out.size());
}

namespace {

std::string recode(UINT from, UINT to, const std::string& text)
{
    if (text.empty() || resolve(from) == resolve(to))
        return text;
    int wideLength = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wideLength <= 0)
        return text;
    std::vector<WCHAR> wide(static_cast<size_t>(wideLength));
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideLength);
    int length = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return text;
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideLength, &out[0], length, nullptr, nullptr);
    return out;
}

}  // namespace

std::string Win32Shim_AnsiToUtf8(const std::string& text)
{
    return recode(CP_ACP, CP_UTF8, text);
}

std::string Win32Shim_Utf8ToAnsi(const std::string& text)
{
    return recode(CP_UTF8, CP_ACP, text);
}
