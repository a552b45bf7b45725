#pragma once

#include <functional>

class QXByteArray;
class QXLoader;
class QXMap;
class QXScene;
class QXSocket;

// Platform operations whose work lives in higher layers. Each is declared
// here, provided by the library that does the work through EngineModules,
// and found by Win32Platform once the composition root hands it the
// modules; an operation nobody provided answers like the base platform.

// createLoader: the asset library's loader.
struct QXLoaderService {
    std::function<QXLoader*()> create;
};

// cleanCache and pushResource: the asset library's local cache.
struct QXCacheService {
    std::function<void()> clean;
    std::function<void(const char* name, QXByteArray* bytes)> push;
};

// navigateToURL with mode 1: the browser pop-up over the main window. open
// answers false when the pop-up cannot be made; the platform then hands the
// URL to the desktop.
struct QXBrowserService {
    std::function<bool(const char* url)> open;
};

// createSocket: the socket library's link to the embedded server.
struct QXSocketService {
    std::function<QXSocket*()> create;
};

// saveSceneFile: the world library's scene writer.
struct QXSceneService {
    std::function<bool(const char* path, QXScene* scene)> save;
};

// createMap and saveMap: the world library's maps.
struct QXMapService {
    std::function<QXMap*(int columns, int rows)> create;
    std::function<void(const char* mapPath, QXMap* map, const char* minimapPath)> save;
};
