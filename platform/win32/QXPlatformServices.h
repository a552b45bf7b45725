#pragma once

#include <functional>

class QXByteArray;
class QXLoader;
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

// createSocket: the socket library's link to the embedded server.
struct QXSocketService {
    std::function<QXSocket*()> create;
};
