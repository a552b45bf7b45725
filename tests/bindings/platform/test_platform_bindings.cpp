// Lua-level tests of the platform area of the script API: each .lua file
// under lua/ is a list of plain asserts run in a fresh client state.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bindings/core/CoreBindings.h"
#include "bindings/platform/PlatformBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "platform/sound/Win32SoundManager.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"

namespace {

const EngineModules& platformModules()
{
    registerCoreModule(testModules());
    registerPlatformBindings(testModules());
    return testModules();
}

class PlatformScriptTest : public ::testing::Test {
protected:
    void runLua(const char* name)
    {
        const std::string path = std::string(QX_TEST_DATA_DIR) + "/lua/" + name;
        EXPECT_EQ(script.runFile(path), "") << name;
    }

    ScriptTestState script{platformModules()};
};

// A manager without a device: it still hands out sounds, which keep what
// they are told but never load or play.
TEST_F(PlatformScriptTest, SoundManagerAndSounds)
{
    EXPECT_EQ(script.run("assert(QXSoundManager:instance() == nil)"), "");
    auto manager = std::make_unique<Win32SoundManager>();
    runLua("sound.lua");
    EXPECT_EQ(manager->getVolume(), 0.25f);
    EXPECT_EQ(manager->sounds.size(), 1u);
    manager.reset();
    EXPECT_EQ(script.run("assert(QXSoundManager:instance() == nil)"), "");
    EXPECT_EQ(script.run("assert(not pcall(KEPT.getVolume, KEPT))"), "") << "the manager's end deletes its sounds";
}

}  // namespace
