#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientScriptState.h"
#include "app/StartPath.h"
#include "app/StartupConfig.h"

class QXAssets;
class QXConfigFile;
struct lua_State;

// The script half of start-up, from the client state to the start script:
// creates the state, works out the start path from the arguments and
// config.ini, sets the start-up globals, prints the banner and asks the
// asset queue for the start file; when it arrives, runs it and reports that
// the server may start.
class EngineModules;

class ClientScriptStartup {
public:
    // Called once the start file has been handled: true when it arrived
    // (whether or not the main script succeeded), false when it could not be
    // fetched (the server must then not start).
    using Finished = std::function<void(bool arrived)>;

    explicit ClientScriptStartup(const EngineModules& modules) : mModules(modules) {}
    ~ClientScriptStartup();
    ClientScriptStartup(const ClientScriptStartup&) = delete;
    ClientScriptStartup& operator=(const ClientScriptStartup&) = delete;

    // Everything up to the request. assets may be null (nothing is
    // requested; tests drive onStartFileLoaded themselves).
    void start(const std::vector<std::string>& args, const QXConfigFile& config, QXAssets* assets,
               Finished finished = Finished());

    // Completion and failure listener of the start file (null on failure).
    void onStartFileLoaded(void* resource);

    lua_State* state() const { return mState ? mState->state() : nullptr; }
    int tracebackIndex() const { return mState ? mState->tracebackIndex() : 0; }
    const StartPath& startPath() const { return mStart; }
    const StartupConfig& config() const { return mConfig; }
    // What was requested: the start file, behind the pack base in pack mode.
    const std::string& requestUrl() const { return mRequestUrl; }

private:
    const EngineModules& mModules;
    std::unique_ptr<ClientScriptState> mState;
    StartPath mStart;
    StartupConfig mConfig;
    std::string mRequestUrl;
    QXAssets* mAssets = nullptr;
    Finished mFinished;
    // The listener serves completion and failure; only the first call counts.
    bool mHandled = false;
};
