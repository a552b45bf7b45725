#pragma once

#include <atomic>

// Stop handshake with the embedded server thread: 0 before the server
// starts, 1 while it runs, 2 once the main thread asked it to stop; the
// server answers by setting 1 again after saving. Atomic because both
// threads write it.
extern std::atomic<int> ServerState;

// Asks a running server to stop and waits up to 100 steps of 10 ms for the
// acknowledgement. Returns at once when no server runs.
void stopServer();
