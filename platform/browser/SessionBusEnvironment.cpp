/*
 * Settles the process environment for GTK when no session or accessibility bus can be reached.
 * busReachable tries the named addresses, then the runtime folder's socket, then the launcher on
 * PATH, all through callbacks. If all fail, settleWhereUnreachable sets the bridge switch and
 * replaces the session bus address; otherwise it changes nothing.
 */
#include "platform/browser/SessionBusEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool isSet(const char* value)
{
    return value && *value;
}

}  // namespace

bool SessionBusEnvironment::busReachable(const Environment& environment)
{
    if (isSet(environment.variable("AT_SPI_BUS_ADDRESS")) || isSet(environment.variable(kSessionBus)))
        return true;
    // Where the bus libraries look when the address is not named.
    const char* runtime = environment.variable("XDG_RUNTIME_DIR");
    if (isSet(runtime) && environment.isSocket(std::string(runtime) + "/bus"))
        return true;
    // The libraries' last resort starts a bus with this launcher.
    return environment.onPath("dbus-launch");
}

SessionBusEnvironment::Environment SessionBusEnvironment::processEnvironment()
{
    Environment environment;
    environment.variable = [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
    environment.isSocket = [](const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    };
    environment.onPath = [](const char* program) {
        // As the shell looks: each folder of PATH in turn, an empty entry
        // being the current folder.
        const char* path = std::getenv("PATH");
        // Only an unset PATH gets the default folders; one set to nothing is searched as a single
        // empty entry.
        std::string folders = path ? path : "/bin:/usr/bin";
        std::size_t start = 0;
        // Less-or-equal lets a trailing colon yield its empty entry: for "/bin:" the second pass
        // starts at 5, the string's size, and tries the current folder.
        while (start <= folders.size()) {
            std::size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            std::string folder = folders.substr(start, end - start);
            std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
            struct stat info;
            // Folders usually carry execute permission too, so the regular file test keeps one of
            // the same name from matching.
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return true;
            start = end + 1;
        }
        return false;
    };
    return environment;
}

void SessionBusEnvironment::settleWhereUnreachable()
{
    if (busReachable(processEnvironment()))
        return;
    // An empty switch counts as unset, so overwriting must be allowed; a value the user gave is
    // kept.
    if (!isSet(std::getenv(kBridgeSwitch)))
        setenv(kBridgeSwitch, "1", 1);
    // Reached only when the address is unset or empty, so no usable address is lost by
    // overwriting.
    setenv(kSessionBus, kDisabledBus, 1);
}
