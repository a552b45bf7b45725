/*
 * Checks how SessionBusEnvironment decides whether a D-Bus session bus can be reached, and what it
 * changes in the environment when none can. One table feeds busReachable from in-memory fakes and
 * touches neither the process nor the disk. The other two tests run settleWhereUnreachable against
 * real environment variables, a real socket file and a real program on PATH. They share a fixture
 * that saves, clears and restores the variables, and they cycle it by hand between table rows so
 * that one row cannot leak into the next.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/browser/SessionBusEnvironment.h"

namespace {

using Value = std::optional<std::string>;

struct FakeSystem {
    std::map<std::string, std::string> variables;
    std::set<std::string> sockets;
    std::set<std::string> programs;

    // The three callbacks capture this, so the FakeSystem must outlive the Environment built from
    // it. In the test below the rows sit in a local array, which outlives each call.
    SessionBusEnvironment::Environment environment() const
    {
        SessionBusEnvironment::Environment result;
        result.variable = [this](const char* name) -> const char* {
            auto found = variables.find(name);
            // nullptr means unset, as with getenv, while a variable stored as "" comes back as an
            // empty string. The pointer refers into the map and holds until that entry changes.
            return found == variables.end() ? nullptr : found->second.c_str();
        };
        result.isSocket = [this](const std::string& path) { return sockets.count(path) != 0; };
        result.onPath = [this](const char* program) { return programs.count(program) != 0; };
        return result;
    }
};

TEST(SessionBusEnvironmentTest, ABusIsReachableOnlyWhereOneIsNamedFoundOrCanBeStarted)
{
    struct Case {
        const char* what;
        FakeSystem system;
        bool reachable;
    };
    // The braces give variables, sockets and programs in that order. The row with empty addresses
    // also has a socket at /bus: joining an empty XDG_RUNTIME_DIR with "/bus" would find it and
    // count as reachable.
    const Case cases[] = {
        {"nothing at all", {}, false},
        {"a session bus named", {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus"}}, {}, {}}, true},
        {"an accessibility bus named", {{{"AT_SPI_BUS_ADDRESS", "unix:path=/tmp/a11y"}}, {}, {}}, true},
        {"empty addresses name nothing",
         {{{"DBUS_SESSION_BUS_ADDRESS", ""}, {"AT_SPI_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}}, {"/bus"}, {}},
         false},
        {"the bus at its usual place", {{{"XDG_RUNTIME_DIR", "/run/user/1"}}, {"/run/user/1/bus"}, {}}, true},
        {"a runtime folder without a bus", {{{"XDG_RUNTIME_DIR", "/run/user/1"}}, {"/run/user/2/bus"}, {}}, false},
        {"a launcher that can start one", {{}, {}, {"dbus-launch"}}, true},
        {"other programs start no bus", {{}, {}, {"dbus-daemon", "at-spi-bus-launcher"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionBusEnvironment::busReachable(c.system.environment()), c.reachable) << c.what;
}

// The real process environment: each case starts from a PATH without the
// bus launcher, a runtime folder without a bus and no bus named, sets what it
// needs, runs the decision and reads the switches; everything is restored.
class SessionBusProcessTest : public ::testing::Test {
public:
    // What SetUp clears and TearDown restores. A test that sets another variable must add it here,
    // or its value stays in the process for later tests.
    static constexpr const char* kNames[] = {"NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                             "XDG_RUNTIME_DIR", "PATH"};

    void SetUp() override
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // Copied before unsetenv, since the pointer from getenv may not survive the change.
            // The optional keeps unset apart from set but empty, so TearDown can put back the
            // exact state.
            mSaved[name] = value ? Value(value) : std::nullopt;
            unsetenv(name);
        }
        // The process id keeps test processes running at the same time apart; remove_all clears
        // what an earlier process with the same id may have left.
        mFolder = std::filesystem::temp_directory_path() / ("qx_session_bus_" + std::to_string(getpid()));
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder / "bin");
        setenv("PATH", (mFolder / "bin").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", mFolder.c_str(), 1);
    }

    void TearDown() override
    {
        for (const auto& [name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::filesystem::remove_all(mFolder);
    }

    static Value variable(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? Value(value) : std::nullopt;
    }

    // A socket file where the bus libraries look for the session bus.
    static void socketAt(const std::filesystem::path& path)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The struct starts zeroed and the copy stops one byte short, so sun_path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // bind creates the file, which stays on disk after close until the folder is removed.
        // Nothing listens on it.
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
    }

    std::map<std::string, Value> mSaved;
    std::filesystem::path mFolder;
};

TEST_F(SessionBusProcessTest, WhereNoBusIsReachableTheLookupsAreSettled)
{
    struct Case {
        const char* what;
        Value bridgeBefore;
        Value addressBefore;
        Value bridge;
    };
    // In the two "before" columns nullopt leaves the variable as SetUp cleared it. In the last row
    // the bridge switch keeps its "0", yet the session bus address is still replaced by
    // kDisabledBus.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, Value("1")},
        {"empty switches count as unset", Value(""), Value(""), Value("1")},
        // The bridge then fails at once on the disabled bus.
        {"the user keeps the bridge", Value("0"), std::nullopt, Value("0")},
    };
    for (const Case& c : cases) {
        if (c.bridgeBefore)
            setenv(SessionBusEnvironment::kBridgeSwitch, c.bridgeBefore->c_str(), 1);
        if (c.addressBefore)
            setenv(SessionBusEnvironment::kSessionBus, c.addressBefore->c_str(), 1);
        SessionBusEnvironment::settleWhereUnreachable();
        EXPECT_EQ(variable(SessionBusEnvironment::kBridgeSwitch), c.bridge) << c.what;
        EXPECT_EQ(variable(SessionBusEnvironment::kSessionBus), Value(SessionBusEnvironment::kDisabledBus)) << c.what;
        // TearDown has to come first: SetUp saves whatever is set, so without the restore it would
        // take this row's values for the originals.
        TearDown();
        SetUp();
    }
}

TEST_F(SessionBusProcessTest, AnyWayToABusLeavesTheEnvironmentAlone)
{
    struct Case {
        const char* what;
        // Takes the fixture because the socket and launcher rows need mFolder, which exists once
        // SetUp has run.
        std::function<void(SessionBusProcessTest&)> arrange;
        Value address;
    };
    const Case cases[] = {
        {"a session bus named", [](auto&) { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere", 1); },
         Value("unix:path=/nowhere")},
        {"an accessibility bus named", [](auto&) { setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nowhere", 1); },
         std::nullopt},
        {"a bus socket in the runtime folder", [](auto& self) { socketAt(self.mFolder / "bus"); }, std::nullopt},
        {"a launcher on PATH",
         [](auto& self) { std::filesystem::copy_file("/bin/true", self.mFolder / "bin" / "dbus-launch"); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        c.arrange(*this);
        SessionBusEnvironment::settleWhereUnreachable();
        EXPECT_EQ(variable(SessionBusEnvironment::kBridgeSwitch), std::nullopt) << c.what;
        EXPECT_EQ(variable(SessionBusEnvironment::kSessionBus), c.address) << c.what;
        TearDown();
        SetUp();
    }
}

}  // namespace
