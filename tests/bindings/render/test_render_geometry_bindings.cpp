// Lua-level tests of planes and frustums in the script API, run as a real
// script in a client state with the core and render classes.

#include <string>

#include <gtest/gtest.h>

#include "bindings/render/RenderBindings.h"
#include "core/EngineModules.h"
#include "render/RenderModule.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"

namespace {

const EngineModules& renderModules()
{
    registerRenderModule(testModules());
    registerRenderBindings(testModules());
    return testModules();
}

TEST(RenderGeometryScript, PlanesAndFrustums)
{
    ScriptTestState script(renderModules());
    const std::string path = std::string(QX_TEST_DATA_DIR) + "/lua/geometry.lua";
    EXPECT_EQ(script.runFile(path), "");
}

}  // namespace
