#include <cstdio>
#include <exception>

#include "app/App.h"

int main(int argc, char** argv)
{
    std::printf("QXENGINE[VERSION:%s]\n", "1.0.4");
    std::fflush(stdout);
    App app;
    app.args = App::cleanArguments(argc, argv);
    try {
        app.init();
    } catch (const std::exception& failure) {
        // Start-up failures carry the failed call's name; nothing runs after them.
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    app.run();
    // WinSock and COM need no clean-up on this platform. The server saves
    // before the process goes.
    app.stopServer();
    return 0;
}
