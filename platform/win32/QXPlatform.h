#pragma once

#include "core/QXFunction.h"
#include "core/QXObject.h"

class QXByteArray;
class QXConfigFile;
class QXLoader;
class QXMap;
class QXMesh;
class QXScene;
class QXSocket;
class QXStringVector;
class QXXML;
struct ScriptData;

// The engine's window on the operating system. Engine code reaches the one
// implementation through QXPlatform::instance; every operation here is the
// neutral answer used when no implementation overrides it.
class QXPlatform {
public:
    static QXPlatform* instance;
    // The instance, for callers that take functions (the script API).
    static QXPlatform* getInstance() { return instance; }

    QXPlatform() = default;
    QXPlatform(const QXPlatform&) = delete;
    QXPlatform& operator=(const QXPlatform&) = delete;
    // Clears the instance pointer when it points here.
    virtual ~QXPlatform();

    virtual QXXML* createXML() { return nullptr; }
    virtual QXFunction::Handle* createScriptHandle(int refId, const char* typeName) { return nullptr; }
    virtual QXLoader* createLoader() { return nullptr; }
    virtual QXSocket* createSocket() { return nullptr; }
    // Milliseconds since the first call.
    virtual int getSystemTime() { return 0; }
    // Working set in megabytes.
    virtual float getMemory() { return 0.0f; }
    virtual const char* getDriverName() { return ""; }
    // Both return a buffer the caller frees with delete[], or null.
    virtual unsigned char* compress(const unsigned char* bytes, int length, int* outLength) { return nullptr; }
    virtual unsigned char* uncompress(const unsigned char* bytes, int length, int* outLength) { return nullptr; }
    // The result stays valid until the next call.
    virtual const char* convert(const char* text, bool fromUtf8) { return text; }
    virtual float reserved11(void* arg) { return 0.0f; }
    virtual int reserved12(void* arg) { return 0; }
    virtual QXObject* typeTransform(QXObject* object, const QXObject::Type* type) { return nullptr; }
    // yyyymmdd, weekday * 1000 + day of year, hhmmss of today plus dayOffset days.
    virtual int getTimeDate(int dayOffset) { return 0; }
    virtual int getTimeWeek(int dayOffset) { return 0; }
    virtual int getTimeTime(int dayOffset) { return 0; }
    virtual void reserved17(void* a, void* b) {}
    virtual void setImeEnabled(bool enable) {}
    virtual void navigateToURL(const char* url, int mode) {}
    virtual QXStringVector* foreachDir(const char* folder, bool recursive) { return nullptr; }
    virtual QXConfigFile* loadConfig(const char* path) { return nullptr; }
    virtual void saveConfig(const char* path, QXConfigFile* config) {}
    virtual void saveMeshTxt(const char* path, QXMesh* mesh) {}
    virtual void saveByteArray(const char* path, QXByteArray* bytes) {}
    // False, with one line, when the scene or one of its files cannot be written.
    virtual bool saveSceneFile(const char* path, QXScene* scene) { return false; }
    virtual void saveMap(const char* mapPath, QXMap* map, const char* minimapPath) {}
    virtual QXMap* createMap(const char* name, int columns, int rows) { return nullptr; }
    virtual void setClipboard(const char* text) {}
    virtual const char* getClipboard() { return ""; }
    virtual void cleanCache() {}
    virtual void pushResource(const char* name, QXByteArray* bytes) {}
    virtual const ScriptData* getScriptData(const char* name) { return nullptr; }
    virtual void exitGame(int code) {}
};
