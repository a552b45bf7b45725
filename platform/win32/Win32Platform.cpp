/*
 * Implements the platform operations on Win32 calls, zlib and libpng, through one static object
 * that installs itself as QXPlatform::instance before main. Operations belonging to higher layers
 * are looked up in the modules given to useModules, and without a provider they answer null or
 * false or do nothing. Window-bound operations, the input method and the clipboard, use the window
 * from setMainWindow. Several answers (converted text, clipboard text, folder list) live in
 * members, so a later call of the same operation replaces them.
 */
#include "platform/win32/Win32Platform.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "core/EngineModules.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXFileWriter.h"
#include "core/QXUtils.h"
#include "core/QXXMLTree.h"
#include "core/ScriptStore.h"
#include "core/ZlibInflate.h"
#include "platform/win32/QXPlatformServices.h"
#include "win32/Imm.h"
#include "win32/Io.h"
#include "win32/PngChunks.h"
#include "win32/WinBase.h"
#include "win32/WinNls.h"
#include "win32/WinUser.h"

namespace {

constexpr std::size_t kDefaultInflateLimitMb = 256;

// Must stay above gInstallPlatform: statics of one source file are built in order of definition,
// so the object exists before the pointer is aimed at it.
Win32Platform gPlatform;

// Aims the instance pointer at the static platform before main runs.
struct InstallPlatform {
    InstallPlatform() { QXPlatform::instance = &gPlatform; }
} gInstallPlatform;

bool localTime(int dayOffset, std::tm& out)
{
    // The offset is widened before the multiplication: 25000 days are 2160000000 seconds, more
    // than a 32-bit int holds. A day is a fixed 86400 seconds, whatever the local clock does in
    // between.
    std::time_t now = std::time(nullptr) + static_cast<std::time_t>(dayOffset) * 86400;
    // localtime_r answers null when the year does not fit its field, which the callers turn into
    // 0.
    return localtime_r(&now, &out) != nullptr;
}

}  // namespace

Win32Platform& Win32Platform::shared()
{
    return gPlatform;
}

void Win32Platform::setMainWindow(QXObject* stage, HWND window)
{
    mMainStage = stage;
    mMainWindow = window;
}

std::size_t Win32Platform::inflateLimit()
{
    // The setting counts only when the whole text is a number above zero: "64" gives 67108864
    // bytes, while "64x", "0" or an empty value keep the default of 256 MB. A setting of 2048 is
    // one byte past INT_MAX and is cut to it.
    const char* setting = std::getenv("QX_INFLATE_LIMIT_MB");
    std::size_t mb = kDefaultInflateLimitMb;
    if (setting && *setting) {
        char* end = nullptr;
        unsigned long value = std::strtoul(setting, &end, 10);
        if (*end == '\0' && value > 0)
            mb = value;
    }
    // The size travels back as an int.
    return std::min<std::size_t>(mb << 20, INT_MAX);
}

QXXML* Win32Platform::createXML()
{
    return new QXXMLTree();
}

void Win32Platform::useModules(const EngineModules* modules)
{
    // Only the pointer is kept, so the modules must outlive every operation that looks them up.
    // Null takes the services away again.
    mModules = modules;
}

// The lookups here and below check three things: that modules were given, that one provides the
// service, and that its function is set. The last matters because calling an empty std::function
// throws.
QXLoader* Win32Platform::createLoader()
{
    const auto* loaders = mModules ? mModules->find<QXLoaderService>() : nullptr;
    return loaders && loaders->create ? loaders->create() : nullptr;
}

QXSocket* Win32Platform::createSocket()
{
    const auto* sockets = mModules ? mModules->find<QXSocketService>() : nullptr;
    return sockets && sockets->create ? sockets->create() : nullptr;
}

void Win32Platform::saveMap(const char* mapPath, QXMap* map, const char* minimapPath)
{
    const auto* maps = mModules ? mModules->find<QXMapService>() : nullptr;
    // A null map is dropped here; the two paths go to the service as they came, null included.
    if (maps && maps->save && map)
        maps->save(mapPath, map, minimapPath);
}

bool Win32Platform::saveSceneFile(const char* path, QXScene* scene)
{
    const auto* scenes = mModules ? mModules->find<QXSceneService>() : nullptr;
    // Only the path is checked; a null scene reaches the service, which has to deal with it.
    return scenes && scenes->save && path ? scenes->save(path, scene) : false;
}

QXMap* Win32Platform::createMap(const char* name, int columns, int rows)
{
    const auto* maps = mModules ? mModules->find<QXMapService>() : nullptr;
    // The name is not passed on, as the service takes only the size.
    return maps && maps->create ? maps->create(columns, rows) : nullptr;
}

void Win32Platform::cleanCache()
{
    const auto* cache = mModules ? mModules->find<QXCacheService>() : nullptr;
    if (cache && cache->clean)
        cache->clean();
}

void Win32Platform::pushResource(const char* name, QXByteArray* bytes)
{
    const auto* cache = mModules ? mModules->find<QXCacheService>() : nullptr;
    // Both a name and data are required, so the cache's push is not called with null.
    if (cache && cache->push && name && bytes)
        cache->push(name, bytes);
}

// From here on getSystemTime answers mFixedClockMs, starting at 0, and no longer reads the
// system's clock. Time then stands still unless that field is moved.
void Win32Platform::useFixedClock()
{
    mFixedClock = true;
    mFixedClockMs = 0;
}

int Win32Platform::getSystemTime()
{
    if (mFixedClock)
        return mFixedClockMs;
    DWORD now = timeGetTime();
    // A flag marks the start, since 0 is a valid timer reading. The first call answers 0.
    if (!mClockStarted) {
        mClockStarted = true;
        mClockStart = now;
    }
    // The unsigned subtraction survives the timer's wrap at 2^32 ms: a start of 4294967000 and a
    // reading of 200 give 496.
    return static_cast<int>(now - mClockStart);
}

float Win32Platform::getMemory()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0.0f;
    return static_cast<float>(counters.WorkingSetSize) / 1048576.0f;
}

unsigned char* Win32Platform::compress(const unsigned char* bytes, int length, int* outLength)
{
    if (!bytes || length < 0 || !outLength)
        return nullptr;
    uLong n = static_cast<uLong>(length);
    // Room for zlib's worst case, where the data does not shrink: 100000 bytes get 100000 + 24 + 6
    // + 0 + 13 = 100043. compress2 reads size as the capacity and replaces it with the length
    // really written.
    uLongf size = n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
    unsigned char* out = new (std::nothrow) unsigned char[size];
    if (!out)
        return nullptr;
    // On failure the buffer is freed here and outLength stays untouched, so callers must go by the
    // returned pointer.
    if (compress2(out, &size, bytes, n, Z_DEFAULT_COMPRESSION) != Z_OK) {
        delete[] out;
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}

unsigned char* Win32Platform::uncompress(const unsigned char* bytes, int length, int* outLength)
{
    return uncompressWithLimit(bytes, length, outLength, inflateLimit());
}

unsigned char* Win32Platform::uncompressWithLimit(const unsigned char* bytes, int length, int* outLength,
                                                  std::size_t limit)
{
    if (!bytes || length <= 0 || !outLength)
        return nullptr;
    // Counted first, then inflated into the caller's buffer at its size.
    std::size_t inflated = 0;
    // The limit is cut to INT_MAX because the size is returned as an int. Both passes must use the
    // same trailing-data rule, or the count would not describe what the second one inflates.
    if (!ZlibInflate::inflatedSize(bytes, std::size_t(length), std::min<std::size_t>(limit, INT_MAX),
                                   ZlibInflate::Trailing::Ignore, inflated))
        return nullptr;
    // Callers free the result with delete[], and an empty stream still hands
    // back a buffer.
    unsigned char* out = new (std::nothrow) unsigned char[std::max<std::size_t>(inflated, 1)];
    if (!out)
        return nullptr;
    // The second pass can still fail after a successful count; the buffer is then freed and
    // outLength keeps its old value.
    if (!ZlibInflate::inflateInto(bytes, std::size_t(length), out, inflated, ZlibInflate::Trailing::Ignore)) {
        delete[] out;
        return nullptr;
    }
    *outLength = static_cast<int>(inflated);
    return out;
}

const char* Win32Platform::convert(const char* text, bool fromUtf8)
{
    // The text must not be an earlier answer of this method, because that buffer is cleared before
    // the text is read.
    mConvertResult.clear();
    if (!text || !*text)
        return mConvertResult.c_str();
    // The conversion goes through UTF-16, as Windows converts only between a code page and wide
    // characters. Each half is called twice, first for the length and then for the text.
    UINT from = fromUtf8 ? CP_UTF8 : CP_ACP;
    UINT to = fromUtf8 ? CP_ACP : CP_UTF8;
    // A length of -1 means up to and including the terminator, so "ab" counts 3 here. That is why
    // the final resize takes one off.
    int wideLength = MultiByteToWideChar(from, 0, text, -1, nullptr, 0);
    if (wideLength <= 0)
        return mConvertResult.c_str();
    std::vector<WCHAR> wide(static_cast<std::size_t>(wideLength));
    MultiByteToWideChar(from, 0, text, -1, wide.data(), wideLength);
    int length = WideCharToMultiByte(to, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return mConvertResult.c_str();
    // The string is sized with room for the terminator, which the call below writes as well.
    mConvertResult.assign(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(to, 0, wide.data(), -1, &mConvertResult[0], length, nullptr, nullptr);
    // The terminator was converted with the text.
    mConvertResult.resize(static_cast<std::size_t>(length - 1));
    return mConvertResult.c_str();
}

// tm_year counts from 1900 and tm_mon from 0, so 5 January 2025 (125, 0, 5) gives 20250000 + 100 +
// 5 = 20250105.
int Win32Platform::getTimeDate(int dayOffset)
{
    std::tm t = {};
    if (!localTime(dayOffset, t))
        return 0;
    // Offsets of millions of days reach years whose yyyymmdd form no longer
    // fits the answer: those dates are refused like an unreadable clock.
    const long long date = (static_cast<long long>(t.tm_year) + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
    if (date > std::numeric_limits<int>::max() || date < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(date);
}

int Win32Platform::getTimeWeek(int dayOffset)
{
    std::tm t = {};
    if (!localTime(dayOffset, t))
        return 0;
    // Sunday is weekday 0 and 1 January is day 0: a Tuesday, 3 February gives 2 * 1000 + 33 =
    // 2033.
    return t.tm_wday * 1000 + t.tm_yday;
}

int Win32Platform::getTimeTime(int dayOffset)
{
    std::tm t = {};
    if (!localTime(dayOffset, t))
        return 0;
    // The number has no leading zero: 09:05:07 gives 90507, and midnight gives 0, the same as a
    // failed clock.
    return t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec;
}

// Switching off detaches the window's input context and keeps it; switching on attaches that same
// context again. Without a kept context, switching on changes nothing.
void Win32Platform::setImeEnabled(bool enable)
{
    if (!IsWindow(mMainWindow))
        return;
    if (enable) {
        if (mDetachedContext)
            ImmAssociateContext(mMainWindow, mDetachedContext);
        return;
    }
    // A second switch-off answers null; the context kept first stays kept.
    if (HIMC previous = ImmAssociateContext(mMainWindow, nullptr))
        mDetachedContext = previous;
}

// Never answers null: a missing path, an unopenable file or one that is too large gives a config
// without entries from it. The caller owns the result.
QXConfigFile* Win32Platform::loadConfig(const char* path)
{
    std::unique_ptr<QXConfigFile> config(new QXConfigFile());
    if (!path)
        return config.release();
    std::FILE* file = std::fopen(Win32Shim_NativePath(path).c_str(), "rb");
    if (!file)
        return config.release();
    // Sized before it is read: a file past the text bound reads as empty,
    // and the text is taken once at its size.
    std::string text;
    // Stays -1 when the seek to the end fails, so the file counts as unfit.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    // The seek back to the start belongs to the test: the position is at the end after sizing, and
    // a read from there would give nothing.
    const bool fits = size >= 0 && static_cast<unsigned long>(size) <= QXTextLines::kMaxTextBytes &&
                      std::fseek(file, 0, SEEK_SET) == 0;
    if (fits) {
        text.resize(static_cast<std::size_t>(size));
        // fread's count trims the text, so a short read leaves no zero bytes behind the real
        // content.
        text.resize(size > 0 ? std::fread(&text[0], 1, text.size(), file) : 0);
    }
    std::fclose(file);
    // The one config reader, with the config.ini line rules.
    config->parseLines(text, std::string());
    return config.release();
}

bool Win32Platform::saveMeshTxt(const char* path, QXMesh* mesh)
{
    const auto* meshes = mModules ? mModules->find<QXMeshExportService>() : nullptr;
    if (!meshes || !meshes->save) {
        std::printf("saveMeshTxt: no mesh export in this build\n");
        return false;
    }
    // The native path is a temporary that lives until save returns, so the service must not keep
    // the pointer. A null path is passed on as null.
    return meshes->save(path ? Win32Shim_NativePath(path).c_str() : nullptr, mesh);
}

void Win32Platform::saveConfig(const char* path, QXConfigFile* config)
{
    if (!path || !config)
        return;
    std::string error;
    // A failed write is only printed; the caller is not told.
    if (!QXFileWriter::replace(Win32Shim_NativePath(path), config->toText(), error))
        std::printf("IO_ERROR: %s\n", error.c_str());
}

// A checked cast: it climbs from the object's own type through its parents and returns the same
// pointer on a match, else null. Types are compared by address, so each class needs exactly one
// Type object.
QXObject* Win32Platform::typeTransform(QXObject* object, const QXObject::Type* type)
{
    if (!object || !type)
        return nullptr;
    for (const QXObject::Type* t = object->getType(); t; t = t->parent) {
        if (t == type)
            return object;
    }
    return nullptr;
}

void Win32Platform::navigateToURL(const char* url, int mode)
{
    if (!url || !*url)
        return;
    // Only mode 1 tries the pop-up. Other modes, a missing browser service and a pop-up that fails
    // all end at the shell call below.
    if (mode == 1) {
        const auto* browser = mModules ? mModules->find<QXBrowserService>() : nullptr;
        if (browser && browser->open && browser->open(url))
            return;
    }
    ShellExecuteA(nullptr, "open", "explorer.exe", url, nullptr, SW_SHOW);
}

namespace {

// Appends the entries of one folder, named relative to the top folder, with a slash after folder
// names. A folder "data" with a.txt and maps/m1.txt gives "a.txt", "maps/" and "maps/m1.txt". A
// folder comes before its contents, but the order among siblings is whatever the file system
// yields. relative is empty or ends in a slash.
void listFolder(const std::filesystem::path& folder, const std::string& relative, bool recursive, QXStringVector& out)
{
    std::error_code error;
    // The error_code forms do not throw on file system errors: an unreadable folder, or an error
    // midway, ends that folder's listing and keeps what was found.
    std::filesystem::directory_iterator it(folder / relative, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Kept apart from the loop's error, so an entry whose kind cannot be read is listed as a
        // file and the walk goes on.
        std::error_code kindError;
        // A link to a folder counts as the folder, as the system's listing
        // reports it; recursion does not follow links, so a loop cannot run away.
        if (it->is_directory(kindError)) {
            out.push(relative + name + "/");
            if (recursive && !it->is_symlink(kindError))
                listFolder(folder, relative + name + "/", recursive, out);
        } else {
            out.push(relative + name);
        }
    }
}

}  // namespace

QXStringVector* Win32Platform::foreachDir(const char* folder, bool recursive)
{
    // One list serves every call, so the next call overwrites an earlier answer and the caller
    // must not delete it.
    mDirList.clear();
    if (!folder)
        return &mDirList;
    std::string path = Win32Shim_NativePath(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    listFolder(std::filesystem::path(path), std::string(), recursive, mDirList);
    return &mDirList;
}

void Win32Platform::saveByteArray(const char* path, QXByteArray* bytes)
{
    if (!path || !bytes)
        return;
    // Writes up to the position, not the whole array: at position 10 of 100 bytes the file gets
    // 10, and after a rewind to 0 it gets none.
    std::size_t count = std::min<std::size_t>(bytes->getPosition(), bytes->getLength());
    if (!bytes->data())
        count = 0;
    std::string error;
    if (!QXFileWriter::replace(Win32Shim_NativePath(path), bytes->data(), count, error))
        std::printf("IO_ERROR: %s\n", error.c_str());
}

void Win32Platform::setClipboard(const char* text)
{
    if (!text || !OpenClipboard(mMainWindow))
        return;
    // The terminator is counted in, as CF_TEXT data must end with a zero.
    const std::size_t size = std::strlen(text) + 1;
    // SetClipboardData requires a movable block, which has to be locked to get an address and
    // unlocked before it is handed over.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block) {
        std::memcpy(GlobalLock(block), text, size);
        GlobalUnlock(block);
        // The old content goes only once the new block is ready, so a failed allocation leaves the
        // clipboard as it was.
        EmptyClipboard();
        // The clipboard owns the block once it took it.
        if (!SetClipboardData(CF_TEXT, block))
            GlobalFree(block);
    }
    // Reached on every path after a successful open; other programs cannot open the clipboard
    // until it is closed.
    CloseClipboard();
}

const char* Win32Platform::getClipboard()
{
    // Null means the clipboard could not be opened, for example while another program holds it.
    if (!OpenClipboard(mMainWindow))
        return nullptr;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        const auto* text = static_cast<const char*>(GlobalLock(block));
        // The text is copied because the block belongs to the clipboard and may vanish after the
        // close. The block's size bounds the search for a terminator that another program may have
        // left out.
        if (text)
            mClipboardText.assign(text, strnlen(text, GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return mClipboardText.c_str();
}

const ScriptData* Win32Platform::getScriptData(const char* name)
{
    if (!name)
        return nullptr;
    // As the store normalises, except that backslashes stay: a name written
    // with them names no stored script.
    std::string key = name;
    // "./a.lua" loses its dot and "a.lua" gains a slash, so both become "/a.lua"; a name that
    // starts with a slash stays as it is. Names of one character are looked up unchanged.
    if (key.size() > 1) {
        if (key.compare(0, 2, "./") == 0)
            key.erase(0, 1);
        else if (key[0] != '/')
            key.insert(0, "/");
    }
    return ScriptStore::instance().findKey(key);
}

// Decodes in steps that each can refuse the picture, and fills out only at the end, so a failure
// leaves the caller's rows as they were.
bool Win32Platform::decodePngRows(const unsigned char* bytes, std::size_t length, PngRows& out)
{
    if (!bytes || length == 0)
        return false;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // The chunk lengths are checked before libpng sees the bytes; the order of the two tests
    // matters.
    if (!PngChunks::lengthsFit(bytes, length) || !png_image_begin_read_from_memory(&image, bytes, length))
        return false;
    // Kept now because image.format is overwritten below with the wanted output, and the
    // transparency rule needs to know what the file itself had.
    const png_uint_32 original = image.format;
    // The texture reader's rule: a header claiming more than its file can
    // hold is refused here too, before the picture is allocated.
    if (!PngChunks::pictureFits(image.width, image.height, length)) {
        png_image_free(&image);
        return false;
    }
    // Makes libpng convert every kind of picture to 4 bytes a pixel, so 100 by 50 pixels take
    // 20000 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(PNG_IMAGE_SIZE(image));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return false;
    }
    // A row stride of 0 means rows packed without gaps, top row first, which matches the size
    // allocated above.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Colour pictures without alpha of their own: pure black is transparent.
    const bool blackIsClear = (original & PNG_FORMAT_FLAG_COLOR) && !(original & PNG_FORMAT_FLAG_ALPHA);
    // Greyscale pictures keep their black opaque, since they lack the colour flag. Only exact 0,
    // 0, 0 is cleared; a pixel of 1, 0, 0 stays opaque.
    if (blackIsClear) {
        for (std::size_t x = 0; x + 3 < pixels.size(); x += 4) {
            if (pixels[x] == 0 && pixels[x + 1] == 0 && pixels[x + 2] == 0)
                pixels[x + 3] = 0;
        }
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels = std::move(pixels);
    return true;
}

bool Win32Platform::loadPngRows(const char* path, PngRows& out)
{
    if (!path)
        return false;
    // Opened at its end, so that tellg gives the size; the seek below returns to the start before
    // reading.
    std::ifstream file(Win32Shim_NativePath(path), std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    // Read at its size in one block, beside the picture it decodes to.
    const std::streamoff size = file.tellg();
    if (size <= 0 || static_cast<std::uint64_t>(size) > QXByteArray::kMaxSize || !file.seekg(0))
        return false;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A file that shrank since it was sized fails the read and is refused rather than decoded in
    // part.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return false;
    return decodePngRows(bytes.data(), bytes.size(), out);
}

void Win32Platform::exitGame(int code)
{
    // Leaving the game means disposing of the main stage; the code is not used. Without a living
    // stage nothing happens.
    if (QXObject* stage = mMainStage.get())
        stage->dispose();
}
