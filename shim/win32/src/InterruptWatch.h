#pragma once

// Ctrl+C in the terminal (SIGINT) and a polite kill (SIGTERM) ask every
// window to close, as the session ending does, so the game leaves through its
// one ending path: the server saves and the process exits 0. The handler only
// raises a flag; the message pump turns it into WM_CLOSE on the main thread.
// A second signal finds the default action back and ends the process at
// once, for a game whose ending hangs.
class InterruptWatch {
public:
    static void install();
    // True once for each signal received since the last call.
    static bool take();
};
