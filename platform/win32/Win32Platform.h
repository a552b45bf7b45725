#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/QXStringVector.h"
#include "core/QXWeakRef.h"
#include "platform/win32/QXPlatform.h"
#include "win32/WinTypes.h"

class EngineModules;
struct lua_State;

// The platform services over the Win32 stand-in. One static instance exists
// before main runs and QXPlatform::instance points at it.
class Win32Platform : public QXPlatform {
public:
    // Upper bound of what uncompress may produce; 256 MB unless the
    // environment variable QX_INFLATE_LIMIT_MB says otherwise.
    static std::size_t inflateLimit();

    // The static instance QXPlatform::instance points at.
    static Win32Platform& shared();

    Win32Platform() = default;

    // The main window's stage and handle, set by the window when it is
    // created: the IME switch works on that window, exitGame disposes the
    // stage. The stage lives above this layer, so it is held as an object,
    // and not owned: a deleted stage reads null.
    void setMainWindow(QXObject* stage, HWND window);

    // Operations provided by higher layers are found in these modules from
    // now on (null: none). The modules must outlive their use here.
    void useModules(const EngineModules* modules);

    // A document with no root.
    QXXML* createXML() override;
    QXLoader* createLoader() override;
    QXSocket* createSocket() override;
    // The world library's maps; nothing (null) when it is not linked in.
    void saveMap(const char* mapPath, QXMap* map, const char* minimapPath) override;
    QXMap* createMap(const char* name, int columns, int rows) override;
    // The world library's scene writer; false when it is not linked in.
    bool saveSceneFile(const char* path, QXScene* scene) override;
    void cleanCache() override;
    void pushResource(const char* name, QXByteArray* bytes) override;
    int getSystemTime() override;
    // From then on getSystemTime answers a clock that only moves through
    // advanceFixedClock (the QX_FRAME_MS test switch).
    void useFixedClock();
    void advanceFixedClock(int ms) { mFixedClockMs += ms; }
    float getMemory() override;
    const char* getDriverName() override { return "DirectX9"; }
    unsigned char* compress(const unsigned char* bytes, int length, int* outLength) override;
    unsigned char* uncompress(const unsigned char* bytes, int length, int* outLength) override;
    const char* convert(const char* text, bool fromUtf8) override;
    int getTimeDate(int dayOffset) override;
    int getTimeWeek(int dayOffset) override;
    int getTimeTime(int dayOffset) override;
    // The object itself when its type, or one of its ancestors, is the given
    // one; null otherwise. The script wrapper pushes it under that type.
    QXObject* typeTransform(QXObject* object, const QXObject::Type* type) override;
    void setImeEnabled(bool enable) override;
    // Mode 1: the browser pop-up, when one can be made; otherwise, and for
    // every other mode, the desktop's opener.
    void navigateToURL(const char* url, int mode) override;
    // Paths relative to the folder, folders ending in "/". The list stays
    // valid until the next call.
    QXStringVector* foreachDir(const char* folder, bool recursive) override;
    QXConfigFile* loadConfig(const char* path) override;
    void saveConfig(const char* path, QXConfigFile* config) override;
    bool saveMeshTxt(const char* path, QXMesh* mesh) override;
    void saveByteArray(const char* path, QXByteArray* bytes) override;
    void setClipboard(const char* text) override;
    // The previous text when the clipboard holds none; null when it cannot
    // be opened.
    const char* getClipboard() override;
    const ScriptData* getScriptData(const char* name) override;
    void exitGame(int code) override;

    // A PNG file's rows, four bytes (R, G, B, A) per pixel. Palette and RGB
    // pictures are expanded, a pure black pixel getting alpha 0; every other
    // layout is converted to RGBA too, so each row always holds width * 4
    // bytes. False (and nothing filled) when the file is not a readable PNG
    // or its header fails the PNG readers' one rule (PngChunks::pictureFits).
    struct PngRows {
        int width = 0;
        int height = 0;
        // The rows one after the other, in one block: the picture is held
        // once, where a block a row meant a copy of it all beside the first.
        std::vector<unsigned char> pixels;
        const unsigned char* row(int y) const
        {
            return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        }
    };
    static bool loadPngRows(const char* path, PngRows& out);
    // The same from bytes in memory.
    static bool decodePngRows(const unsigned char* bytes, std::size_t length, PngRows& out);

    // Inflation with an explicit output cap (tests use small ones).
    static unsigned char* uncompressWithLimit(const unsigned char* bytes, int length, int* outLength,
                                              std::size_t limit);

    // Set by the script host once the client script state exists.
    lua_State* luaState = nullptr;

private:
    bool mClockStarted = false;
    bool mFixedClock = false;
    int mFixedClockMs = 0;
    DWORD mClockStart = 0;
    std::string mConvertResult;
    std::string mClipboardText;
    QXStringVector mDirList;
    HIMC mDetachedContext = nullptr;
    QXWeakRef<QXObject> mMainStage;
    const EngineModules* mModules = nullptr;
    HWND mMainWindow = nullptr;
};
