// Lua-level tests of the socket's script API: the typed reads and writes,
// their conversions and bounds, and the connection calls.

#include <string>

#include <gtest/gtest.h>
#include <tolua++.h>
#include <lua.hpp>

#include "bindings/platform/PlatformBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "platform/socket/QXSocket.h"
#include "platform/win32/Win32Platform.h"
#include "server/link/ServerLinkModule.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"

namespace {

// loopback(socket): what was written since the last flush becomes the packet
// being read, as if the server had sent it back.
int loopback(lua_State* L)
{
    auto* socket = static_cast<QXSocket*>(tolua_tousertype(L, 1, nullptr));
    if (!socket)
        return luaL_error(L, "loopback: no socket");
    const uint32_t length = socket->sendBuffer.getPosition();
    socket->receiveBuffer.setPosition(0);
    socket->receiveBuffer.writeBuff(socket->sendBuffer.data(), length);
    socket->receiveBuffer.setLength(length);
    socket->receiveBuffer.setPosition(0);
    socket->sendBuffer.setPosition(0);
    return 0;
}

const EngineModules& platformModules()
{
    registerCoreModule(testModules());
    registerPlatformBindings(testModules());
    registerServerLinkModule(testModules());
    return testModules();
}

class SocketScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32Platform::shared().useModules(&platformModules());
        lua_register(script.state(), "loopback", loopback);
    }
    void TearDown() override { Win32Platform::shared().useModules(nullptr); }

    ScriptTestState script{platformModules()};
};

}  // namespace

TEST_F(SocketScriptTest, TypedReadsAndWritesConnectAndClose)
{
    const std::string path = std::string(QX_TEST_DATA_DIR) + "/lua/socket.lua";
    EXPECT_EQ(script.runFile(path), "");
}
