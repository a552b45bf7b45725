/*
 * Runs a Python HTTP server as a child process that lives as long as its owning object. The
 * constructor blocks until a port number can be read from the port file, or 30 seconds pass, so
 * check ok() before building addresses with url().
 */
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace assets_test {

// The test HTTP server (http_server.py) on 127.0.0.1 and an ephemeral
// port, serving files from root. Stopped by its process id.
class LocalHttpServer {
public:
    LocalHttpServer(const std::string& root, const std::string& portFile) : mPortFile(portFile)
    {
        // A file left by an earlier run would otherwise be read as this server's port.
        std::filesystem::remove(portFile);
        std::string script = std::string(QX_TEST_DATA_DIR) + "/http_server.py";
        mPid = fork();
        if (mPid == 0) {
            execlp("python3", "python3", script.c_str(), portFile.c_str(), root.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // python starts slowly on a loaded machine
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(portFile);
            // A missing or still empty file leaves mPort at 0, so the loop polls again.
            if (in >> mPort)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~LocalHttpServer() { stop(); }

    void stop()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
            // Makes a second stop, such as the destructor's, do nothing.
            mPid = -1;
        }
    }

    bool ok() const { return mPort > 0; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }

private:
    std::string mPortFile;
    pid_t mPid = -1;
    int mPort = 0;
};

}  // namespace assets_test
