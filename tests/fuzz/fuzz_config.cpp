// Config text and the text helpers it reads through: any bytes parse without
// a fault, a parsed file written out parses back to the same sections, and
// the path and URI helpers keep their pieces consistent.
#include "FuzzCheck.h"

#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXStringVector.h"
#include "core/QXUtils.h"

#include <algorithm>
#include <string>

namespace {

bool sameItems(const QXConfigFile& a, const QXConfigFile& b)
{
    const auto left = a.items();
    const auto right = b.items();
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i].name != right[i].name || left[i].values != right[i].values)
            return false;
    }
    return true;
}

void checkTextHelpers(const std::string& text)
{
    for (const char* separator : {"\r\n", ",", "\""}) {
        QXStringVector pieces;
        QXUtils::splitString(text, separator, &pieces);
        FUZZ_CHECK(QXUtils::joinString(pieces, separator) == text);
    }

    const std::string path = text.substr(0, 256);
    if (path.find('/') != std::string::npos)
        FUZZ_CHECK(QXUtils::trimFilename(path) + QXUtils::getFilename(path) == path);
    if (path.find('.') != std::string::npos)
        FUZZ_CHECK(QXUtils::trimPostfix(path) + QXUtils::getPostfix(path) == path);

    // Escaping touches only bytes above 127, which never decode from a '%'
    // the escaper wrote, so text without '%' comes back unchanged.
    const std::string encoded = QXUtils::encodeURI(text);
    if (text.find('%') == std::string::npos)
        FUZZ_CHECK(QXUtils::decodeURI(encoded) == text);
    FUZZ_CHECK(QXUtils::decodeURI(text).size() <= text.size());

    const std::string erased = QXUtils::eraseSpace(text);
    FUZZ_CHECK(erased.size() <= text.size());
    FUZZ_CHECK(erased.find('"') == std::string::npos);

    (void)QXUtils::toInt(path, 10);
    (void)QXUtils::toInt(path, 16);
    (void)QXUtils::toInt(path, 8);
    (void)QXUtils::toNumber(path);
    (void)QXUtils::countString(text, path.substr(0, 3), static_cast<int>(text.size() / 2));
    (void)QXUtils::replaceString(path, path.substr(0, 2), "xyz");
}

// A lone CR or LF stays inside a loaded line, and a quoted run can join a
// CR to the next LF ("a\r\"\n"): the writer leaves such characters out, so
// that each pair stays one line, and the text reads back without them.
bool writable(const QXConfigFile& file)
{
    auto hasLineEnd = [](const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; };
    for (const auto& item : file.items()) {
        if (hasLineEnd(item.name))
            return false;
        for (const auto& kv : item.values) {
            if (hasLineEnd(kv.first) || hasLineEnd(kv.second))
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    QXConfigFile file;
    const bool parsed = file.parseText(text, "fuzz.cfg");
    if (parsed) {
        // Whatever the texts hold, a header per section, a line per pair and
        // an empty line after each: no text adds a line of its own.
        size_t lines = 0;
        for (const auto& item : file.items())
            lines += item.values.size() + 2;
        const std::string written = file.toText();
        size_t crLf = 0;
        for (size_t at = written.find("\r\n"); at != std::string::npos; at = written.find("\r\n", at + 2))
            ++crLf;
        FUZZ_CHECK(crLf == lines && std::count(written.begin(), written.end(), '\r') == static_cast<long>(lines) &&
                   std::count(written.begin(), written.end(), '\n') == static_cast<long>(lines));
    }
    if (parsed && writable(file)) {
        const std::string written = file.toText();
        QXConfigFile reread;
        const bool ok = reread.parseText(written, "fuzz.cfg");
        FUZZ_CHECK(ok || file.numItems() == 0);
        FUZZ_CHECK(sameItems(file, reread));
        FUZZ_CHECK(reread.toText() == written);
        for (const auto& item : file.items()) {
            for (const auto& kv : item.values) {
                // The answer is a C string: a value ends at its first NUL there.
                const char* value = reread.getItemVal(item.name, kv.first);
                FUZZ_CHECK(value != nullptr && kv.second.substr(0, kv.second.find('\0')) == value);
            }
        }
    }

    // The config.ini form reads the same bytes line by line from a byte array.
    QXByteArray bytes;
    bytes.writeBuff(data, static_cast<uint32_t>(size));
    bytes.setPosition(0);
    QXConfigFile lines;
    lines.parseLines(bytes, "config.ini");
    FUZZ_CHECK(bytes.getPosition() == bytes.getLength());

    checkTextHelpers(text);
    return 0;
}
