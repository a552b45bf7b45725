/*
 * Requests the server's stop and polls for its answer.
 */
#include "app/ServerState.h"

#include "win32/WinBase.h"

std::atomic<int> ServerState{0};

void stopServer()
{
    int running = 1;
    // Swaps only 1 for 2; at 0 the loop ends at once.
    ServerState.compare_exchange_strong(running, 2);
    for (int step = 0; step < 100 && ServerState.load() == 2; ++step)
        Sleep(10);
}
