#pragma once

#include <functional>
#include <string>

// GTK's accessibility bridge reaches assistive technologies over the session
// bus. Where there is no session bus and none can be started, its attempt to
// find one forks the whole process to look for the bus's launcher, every
// time GTK starts, and still ends with nothing to talk to. There the bridge
// is turned off; wherever a bus can be had (a desktop session), it stays.
class GtkAccessibilityBridge {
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

    // Whether an assistive technology could be reached: a session bus is
    // named, or is at its usual place, or can be started on demand; or an
    // accessibility bus is named directly.
    static bool busReachable(const Environment& environment);
    // This process's own environment, file system and PATH.
    static Environment processEnvironment();
    // Turns the bridge off for this process (and the pop-up's web processes,
    // which inherit it) when no bus is reachable, unless the user already
    // said whether to have it. Changes the environment, so it is called
    // before the engine starts any other thread.
    static void disableWhereUseless();

    static constexpr const char* kSwitch = "NO_AT_BRIDGE";
};
