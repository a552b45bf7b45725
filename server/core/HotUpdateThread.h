#pragma once

#include "server/core/WorkerThread.h"

class LogThread;
class ServerSignals;

// The console reader: one command per input line, handed to the logic loop
// through ServerSignals. It reads a file descriptor (standard input in the
// program, a pipe in tests) and can be stopped, so a server can end cleanly.
class HotUpdateThread : public WorkerThread {
public:
    // Lines longer than this are ignored as a whole, so their tail can never
    // be taken for a command of its own.
    static constexpr int LINE_BUFFER = 200;

    HotUpdateThread(ServerSignals& signals, LogThread& logWriter, int inputFd);
    ~HotUpdateThread() override;

    bool isReady() const { return mWakeRead >= 0; }
    void requestStop();
    void run() override;

private:
    void handleLine(const char* line, int length);
    // Waits for input or a stop; false when the thread should end.
    bool waitForInput(int timeoutMs);

    ServerSignals& mSignals;
    LogThread& mLogWriter;
    int mInputFd;
    int mWakeRead = -1;
    int mWakeWrite = -1;
};
