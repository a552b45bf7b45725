#include <cstdio>
#include <cstdlib>

#include "app/App.h"
#include "app/StartupGuard.h"

int main(int argc, char** argv)
{
    std::printf("QXENGINE[VERSION:%s]\n", "1.0.4");
    std::fflush(stdout);
    App app;
    app.args = App::cleanArguments(argc, argv);
    // Start-up failures carry the failed call's name; nothing runs after them.
    const int startup = StartupGuard::run([&app]() { app.init(); });
    if (startup != 0)
        return startup;
    app.run();
    // WinSock and COM need no clean-up on this platform. The server saves
    // before the process goes; a server whose script never gives the logic
    // loop back cannot save, and waiting for it would keep the process alive
    // for good after its window closed.
    if (!app.stopServer()) {
        std::fprintf(stderr, "server: no answer to the stop request within %lld ms; exiting without saving\n",
                     static_cast<long long>(app.serverAnswerTimeout.count()));
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return 0;
}
