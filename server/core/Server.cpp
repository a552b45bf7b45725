#include "server/core/Server.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <lua.hpp>

#include "core/LuaScriptLoader.h"
#include "server/core/HotUpdateThread.h"
#include "server/core/LogThread.h"
#include "server/core/LogicThread.h"
#include "server/core/ServerClock.h"
#include "server/core/ServerScriptUtils.h"
#include "server/core/ServerSignals.h"

Server::Server(ServerSignals& signals, ServerOptions options)
    : mSignals(signals),
      mOptions(std::move(options)),
      mClock(mOptions.clock ? mOptions.clock : &ServerClock::steady()),
      mOut(mOptions.out ? mOptions.out : stdout),
      mErr(mOptions.err ? mOptions.err : stderr),
      mCodePage(mOptions.ansiCodePage)
{
}

Server::~Server()
{
    serverCleanup();
}

int64_t Server::serverTime()
{
    const int64_t now = mClock->nowMicros();
    if (!mServerTimeStarted) {
        mServerTimeStarted = true;
        mServerTimeOrigin = now;
    }
    return (now - mServerTimeOrigin) / 1000;
}

namespace {

// os.exit of a server script would end the process from the server thread
// while the client draws, without saving. It asks for the console's quit
// instead: the logic loop saves and ends the server at its next turn, and
// the owner ends the process. The script stops where it called, as it
// would have.
int scriptExit(lua_State* L)
{
    auto* signals = static_cast<ServerSignals*>(lua_touserdata(L, lua_upvalueindex(1)));
    signals->quitRequested.store(true, std::memory_order_release);
    return luaL_error(L, "os.exit: the server saves and quits after this turn");
}

void replaceScriptExit(lua_State* L, ServerSignals* signals)
{
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, signals);
        lua_pushcclosure(L, scriptExit, 1);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
}
// Its address is the registry key of the state's server.
const char kServerKey = 0;

// A stopper that waited past its cap asks for the running script to be cut
// off. Once it has been, the hook looks at every instruction of that
// thread, so a script that catches the error with pcall gets no further
// than its next instruction.
void interruptHook(lua_State* L, lua_Debug*)
{
    Server* server = Server::of(L);
    if (!server || !server->signals().interruptPending())
        return;
    server->signals().scriptInterrupted.store(true, std::memory_order_release);
    lua_sethook(L, interruptHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "interrupted: the server is stopping and its script ran past the stop's time");
}
}  // namespace

Server* Server::of(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kServerKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    Server* server = static_cast<Server*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return server;
}

void Server::noteProgress(lua_State* L)
{
    if (Server* server = of(L))
        server->mSignals.noteProgress();
}

void Server::resetInterruptHook()
{
    if (mState)
        lua_sethook(mState, interruptHook, LUA_MASKCOUNT, kHookInstructions);
}

void Server::runTurnSteps()
{
    for (const std::function<void()>& step : mTurnSteps)
        step();
}

void Server::runSaveSteps()
{
    for (const std::function<void()>& step : mSaveSteps)
        step();
}

void Server::runMoveSteps(int64_t elapsedMicros)
{
    for (const std::function<void(int64_t)>& step : mMoveSteps)
        step(elapsedMicros);
}

void Server::runAISteps()
{
    for (const std::function<void()>& step : mAISteps)
        step();
}

bool Server::endsWithLua(const std::string& path)
{
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".lua") == 0;
}

std::string Server::scriptFolderText(const std::string& scriptPath)
{
    const size_t last = scriptPath.rfind('/');
    if (last == std::string::npos || last == 0)
        return std::string();
    const size_t second = scriptPath.rfind('/', last - 1);
    size_t start = 0;
    if (second != std::string::npos && second > 0) {
        const size_t third = scriptPath.rfind('/', second - 1);
        if (third != std::string::npos)
            start = third + 1;
    }
    return scriptPath.substr(start, last - start);
}

bool Server::protectedCall(int nargs, int nresults, std::string* error)
{
    if (lua_pcall(mState, nargs, nresults, messageHandlerIndex) == 0)
        return true;
    if (error)
        *error = ServerScriptUtils::errorText(mState, -1);
    lua_pop(mState, 1);
    return false;
}

bool Server::callGlobal(const char* name, std::string* error)
{
    lua_getglobal(mState, name);
    return protectedCall(0, 0, error);
}

bool Server::createFolders()
{
    // Relative to the current directory, like every log and database path
    // the scripts use.
    bool ok = true;
    for (const char* folder : {"db", "log"}) {
        if (::mkdir(folder, 0777) != 0 && errno != EEXIST) {
            std::fprintf(mErr, "mkdir %s fail:%s\n", folder, std::strerror(errno));
            ok = false;
        }
    }
    return ok;
}

bool Server::serverInit()
{
    mState = luaL_newstate();
    if (!mState) {
        std::fprintf(mErr, "luaL_newstate fail\n");
        return false;
    }
    luaL_openlibs(mState);
    replaceScriptExit(mState, &mSignals);
    // From the first chunk on, coroutines included (they take the hook of
    // the thread that makes them).
    resetInterruptHook();
    // Server scripts load like the client's: from the start pack first when
    // one supplied them, else from disk.
    LuaScriptLoader::install(mState);
    return true;
}

bool Server::serverLuaInit()
{
    lua_State* L = mState;
    lua_settop(L, 0);
    lua_pushcfunction(L, ServerScriptUtils::luaTracebackHandler);
    messageHandlerIndex = lua_gettop(L);

    lua_pushlightuserdata(L, const_cast<char*>(&kServerKey));
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);
    ServerScriptUtils::registerGlobals(L, this);
    LogThread::registerScriptApi(L, mLogWriter.get());
    for (const EngineModules::ScriptPackage& package : mOptions.scriptPackages)
        if (package.open)
            package.open(L);

    const bool haveScript = !mServerArgs.empty() && endsWithLua(mServerArgs[0]);
    const std::string script = haveScript ? mServerArgs[0] : std::string("./scripts/Main.lua");
    const std::string folder = haveScript ? scriptFolderText(mServerArgs[0]) : std::string("scripts");
    // Set through the API rather than as generated source, so a folder name
    // holding quotes or backslashes cannot change what runs.
    lua_pushboolean(L, 1);
    lua_setglobal(L, "__SERVER__");
    lua_pushlstring(L, folder.data(), folder.size());
    lua_setglobal(L, "__SCRIPT_PATH__");

    if (LuaScriptLoader::loadFile(L, script.c_str()) != 0) {
        const std::string message = ServerScriptUtils::errorText(L, -1);
        if (message.find("cannot open") == std::string::npos)
            std::fprintf(mErr, "Loadfile error:%s\n", message.c_str());
        lua_pop(L, 1);
        return false;
    }
    // Only a game that has a server gets its folders, and before its first
    // line runs, so the main chunk's first write already works.
    createFolders();
    std::string error;
    if (!protectedCall(0, 0, &error)) {
        std::fprintf(mErr, " pcall error:%s\n", mCodePage.toConsoleText(error).c_str());
        return false;
    }

    refMsgDispatch = ServerScriptUtils::refGlobal(L, "MsgDispatch");
    refTimerDispatch = ServerScriptUtils::refGlobal(L, "TimerDispatch");
    refHttpReqDispatch = ServerScriptUtils::refGlobal(L, "HttpReqDispatch");
    refDoAI = ServerScriptUtils::refGlobal(L, "DoAI");
    refDoMoveBreak = ServerScriptUtils::refGlobal(L, "DoMoveBreak");
    return true;
}

bool Server::callConnect2AllGameSvr()
{
    std::string error;
    if (callGlobal("Connect2AllGameSvr", &error))
        return true;
    std::fprintf(mErr, "===== Init failed =====.\n");
    std::fprintf(mErr, "Connect2AllGameSvr error:%s\n", mCodePage.toConsoleText(error).c_str());
    return false;
}

void Server::serverCleanup()
{
    if (mConsole) {
        mConsole->requestStop();
        mConsole->join();
        mConsole.reset();
    }
    // The steps point into what the state's packages made.
    mTurnSteps.clear();
    mMoveSteps.clear();
    mAISteps.clear();
    mSaveSteps.clear();
    if (mState) {
        mClosing = true;
        lua_close(mState);
        mState = nullptr;
        mClosing = false;
    }
    // Last, so lines the scripts wrote while closing still reach their files.
    if (mLogWriter) {
        mLogWriter->requestStop();
        mLogWriter->join();
        mLogWriter.reset();
    }
    std::fflush(mOut);
    std::fflush(mErr);
}

Server::Exit Server::serverMain(const std::vector<std::string>& args)
{
    mServerArgs.clear();
    for (size_t i = 1; i < args.size() && i <= 2; ++i) {
        std::string arg = args[i];
        arg.erase(std::remove(arg.begin(), arg.end(), '"'), arg.end());
        if (!arg.empty())
            mServerArgs.push_back(arg);
    }

    mLogWriter.reset(new LogThread(mOptions.calendar));
    mLogWriter->setErrorStream(err());
    mLogWriter->start();

    if (!serverInit() || !serverLuaInit()) {
        serverCleanup();
        mSignals.serverState.store(ServerSignals::NOT_RUNNING, std::memory_order_release);
        return Exit::START_FAILED;
    }

    callConnect2AllGameSvr();

    mHotUpdateScript = mServerArgs.size() == 2 && endsWithLua(mServerArgs[1]) ? mServerArgs[1] : "./scripts/Renew.lua";
    mConsole.reset(new HotUpdateThread(mSignals, *mLogWriter, mOptions.consoleFd));
    mConsole->start();

    LogicThread logic(*this);
    logic.run();
    serverCleanup();
    return logic.exitAction();
}
