#include "app/GLDriverPreload.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

GLDriverPreload::~GLDriverPreload()
{
    finish();
}

std::string GLDriverPreload::driverPath()
{
#ifdef QX_MESA_DRI_DRIVER
    return pathFor(QX_MESA_DRI_DRIVER, std::getenv("LIBGL_DRIVERS_PATH"), std::getenv("__GLX_VENDOR_LIBRARY_NAME"));
#else
    return std::string();
#endif
}

std::string GLDriverPreload::pathFor(const char* installed, const char* driversFolder, const char* vendor)
{
    if (!installed || !*installed)
        return std::string();
    if (driversFolder && *driversFolder)
        return std::string();
    if (vendor && *vendor && std::strcmp(vendor, "mesa") != 0)
        return std::string();
    return installed;
}

void GLDriverPreload::start(const std::string& path)
{
    if (path.empty() || mThread.joinable())
        return;
    // Bound now (as the GL library loads it), so its relocations are done on
    // the helper too; local until the GL library asks for it globally.
    try {
        mThread = std::thread([this, path] { mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); });
    } catch (const std::system_error&) {
        // No thread to spare: the GL library loads the driver itself, as
        // without a preload.
    }
}

bool GLDriverPreload::finish()
{
    if (!mThread.joinable())
        return false;
    mThread.join();
    if (!mHandle)
        return false;
    dlclose(mHandle);
    mHandle = nullptr;
    return true;
}
