/*
 * Decides whether GTK's accessibility bridge has a bus to talk to and switches it off through the
 * environment when it has none. busReachable works only through the three callbacks it is given,
 * going from named addresses to the usual socket and then the launcher. disableWhereUseless feeds
 * it the real process.
 */
#include "platform/browser/GtkAccessibilityBridge.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

// An empty variable counts as unset.
bool isSet(const GtkAccessibilityBridge::Environment& environment, const char* name)
{
    const char* value = environment.variable(name);
    return value && *value;
}

}  // namespace

bool GtkAccessibilityBridge::busReachable(const Environment& environment)
{
    if (isSet(environment, "AT_SPI_BUS_ADDRESS") || isSet(environment, "DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Where the bus libraries look when the address is not named.
    if (isSet(environment, "XDG_RUNTIME_DIR") &&
        environment.isSocket(std::string(environment.variable("XDG_RUNTIME_DIR")) + "/bus"))
        return true;
    // The libraries' last resort starts a bus with this launcher.
    return environment.onPath("dbus-launch");
}

GtkAccessibilityBridge::Environment GtkAccessibilityBridge::processEnvironment()
{
    Environment environment;
    environment.variable = [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
    environment.isSocket = [](const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    };
    environment.onPath = [](const char* program) {
        gchar* found = g_find_program_in_path(program);
        g_free(found);
        return found != nullptr;
    };
    return environment;
}

void GtkAccessibilityBridge::disableWhereUseless()
{
    // Only the variable's presence matters here: even an empty value counts as the user's choice
    // and skips the bus search.
    if (std::getenv(kSwitch) || busReachable(processEnvironment()))
        return;
    setenv(kSwitch, "1", 0);
}
