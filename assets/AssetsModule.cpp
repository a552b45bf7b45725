/*
 * Hands the engine its loader and cache services as callbacks, so nothing is created or looked up
 * until one of them is called.
 */
#include "assets/AssetsModule.h"

#include "assets/QXResourceCache.h"
#include "assets/Win32Loader.h"
#include "core/EngineModules.h"
#include "platform/win32/QXPlatformServices.h"

void registerAssetsModule(EngineModules& modules)
{
    // When enter returns false, nothing is provided.
    if (!modules.enter("assets"))
        return;
    modules.provide(QXLoaderService{[]() -> QXLoader* { return new Win32Loader(); }});
    // The instance is looked up on each call; while it is null, both callbacks do nothing.
    modules.provide(QXCacheService{[] {
                                       if (QXResourceCache::instance)
                                           QXResourceCache::instance->clean();
                                   },
                                   [](const char* name, QXByteArray* bytes) {
                                       // Version -1 keeps the bytes in the permanent blob, which survives cleanCache.
                                       if (QXResourceCache::instance)
                                           QXResourceCache::instance->put(name, *bytes, -1);
                                   }});
}
