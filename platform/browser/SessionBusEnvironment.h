#pragma once

#include <functional>
#include <string>

// GTK and WebKit look for the session bus when the pop-up opens: GTK's
// accessibility bridge, its file transfer portal and WebKit's accessibility
// bus each ask for it. Where no bus is named or at its usual place, each
// asks the bus library to start one, which forks the whole engine to look
// for the bus's launcher; where that launcher is not installed either, every
// one of those forks ends with nothing. There the environment says so up
// front, and the lookups fail without a fork. A desktop session, or any
// system that can start a bus, is left as it is.
class SessionBusEnvironment {
public:
    // What the decision reads, so it can be tried on any environment.
    struct Environment {
        // An environment variable, null when unset.
        std::function<const char*(const char*)> variable;
        // Whether the path names a socket.
        std::function<bool(const std::string&)> isSocket;
        // Whether the program can be found on PATH.
        std::function<bool(const char*)> onPath;
    };

    // Whether an assistive technology or the desktop's services could be
    // reached: a session bus is named, or is at its usual place, or can be
    // started on demand; or an accessibility bus is named directly.
    static bool busReachable(const Environment& environment);
    // This process's own environment, file system and PATH.
    static Environment processEnvironment();
    // Where no bus is reachable: turns GTK's accessibility bridge off
    // (unless the user said whether to have it) and names the session bus as
    // disabled. The pop-up's web processes inherit both. Changes the
    // environment, so it is called before the engine starts any other thread.
    static void settleWhereUnreachable();

    static constexpr const char* kBridgeSwitch = "NO_AT_BRIDGE";
    static constexpr const char* kSessionBus = "DBUS_SESSION_BUS_ADDRESS";
    // An address of no transport: the bus libraries refuse it at once.
    static constexpr const char* kDisabledBus = "disabled:";
};
