/*
 * Offers the pop-up as the browser service; the pop-up is looked up per call, and only a result of
 * 1 counts as success.
 */
#include "platform/browser/BrowserModule.h"

#include "core/EngineModules.h"
#include "platform/browser/BrowserPopup.h"
#include "platform/win32/QXPlatformServices.h"

void registerBrowserModule(EngineModules& modules)
{
    if (!modules.enter("platform_browser"))
        return;
    modules.provide(
        QXBrowserService{[](const char* url) { return BrowserPopup::instance().openBrowserWindow(url) == 1; }});
}
