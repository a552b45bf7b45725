// Lua-level tests of the math and geometry values of the script API: each
// group is a .lua file of plain asserts under lua/, run in a fresh client
// state with the core classes. The engine side checks that scripts see the
// engine's own statics and temporaries.

#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "bindings/core/CoreBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXColor.h"
#include "core/QXMatrix2D.h"
#include "core/QXMatrix3D.h"
#include "core/QXRay.h"
#include "core/QXVector3.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"

namespace {

const EngineModules& coreModules()
{
    registerCoreModule(testModules());
    registerCoreBindings(testModules());
    return testModules();
}

// The statics scripts may write, as they are at start.
void restoreStatics()
{
    QXVector3::X_AXIS = QXVector3(1, 0, 0);
    QXVector3::Y_AXIS = QXVector3(0, 1, 0);
    QXVector3::Z_AXIS = QXVector3(0, 0, 1);
    QXVector3::ZERO = QXVector3();
    QXColor::BLACK = QXColor(0, 0, 0, 1);
    QXColor::WHITE = QXColor(1, 1, 1, 1);
    QXColor::GRAY = QXColor(0.5f, 0.5f, 0.5f, 1);
    QXColor::RED = QXColor(1, 0, 0, 1);
    QXColor::GREEN = QXColor(0, 1, 0, 1);
    QXColor::BLUE = QXColor(0, 0, 1, 1);
    QXMatrix2D::sIdentityMatrix.identity();
    QXMatrix3D::sIdentityMatrix.identity();
}

class MathScriptTest : public ::testing::Test {
protected:
    void SetUp() override { restoreStatics(); }
    void TearDown() override { restoreStatics(); }

    void runLua(const char* name)
    {
        const std::string path = std::string(QX_TEST_DATA_DIR) + "/lua/" + name;
        EXPECT_EQ(script.runFile(path), "") << name;
    }

    // The object the chunk returns, as a pointer.
    const void* returned(const std::string& code)
    {
        lua_State* L = script.state();
        const int top = lua_gettop(L);
        if (luaL_dostring(L, code.c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_settop(L, top);
            return nullptr;
        }
        const void* object = tolua_tousertype(L, -1, nullptr);
        lua_settop(L, top);
        return object;
    }

    ScriptTestState script{coreModules()};
};

TEST_F(MathScriptTest, MathFunctions)
{
    runLua("qxmath.lua");
}
TEST_F(MathScriptTest, PointsAndVectors)
{
    runLua("points.lua");
}
TEST_F(MathScriptTest, Rectangles)
{
    runLua("rectangle.lua");
}
TEST_F(MathScriptTest, Colours)
{
    runLua("color.lua");
}
TEST_F(MathScriptTest, Matrices)
{
    runLua("matrices.lua");
}
TEST_F(MathScriptTest, BoxesLinesAndRays)
{
    runLua("geometry.lua");
}
TEST_F(MathScriptTest, ArgumentAndAssignmentErrorTexts)
{
    runLua("math_errors.lua");
}

// Scripts are handed the engine's own statics and temporaries, not copies.
TEST_F(MathScriptTest, StaticsAndTemporariesAreTheEngines)
{
    EXPECT_EQ(returned("return QXVector3.X_AXIS"), &QXVector3::X_AXIS);
    EXPECT_EQ(returned("return QXVector3.ZERO"), &QXVector3::ZERO);
    EXPECT_EQ(returned("return QXColor.GRAY"), &QXColor::GRAY);
    EXPECT_EQ(returned("return QXMatrix2D.sIdentityMatrix"), &QXMatrix2D::sIdentityMatrix);
    EXPECT_EQ(returned("return QXMatrix3D.sIdentityMatrix"), &QXMatrix3D::sIdentityMatrix);
    EXPECT_EQ(returned("return QXVector3(1, 2, 3):addvec(QXVector3())"), &QXVector3::sTemp);
    EXPECT_EQ(returned("return QXMatrix3D():transformVector(QXVector3())"), &QXMatrix3D::sTransformTemp);
    EXPECT_EQ(returned("local b = QXAxisBox() b:mergePos(1, 2, 3) return b:getCenter()"), &QXAxisBox::sCenter);
    EXPECT_EQ(returned("return QXBoundBox():getCenter()"), &QXBoundBox::sCenter);
    EXPECT_EQ(returned("return QXRay():getPoint(1)"), &QXRay::sPointTemp);

    // Writes through them reach the engine.
    ASSERT_EQ(script.run("QXVector3.Z_AXIS.x = 5; QXColor.RED = QXColor(0, 0, 1, 1)"), "");
    EXPECT_EQ(QXVector3::Z_AXIS.x, 5);
    EXPECT_EQ(QXColor::RED.toARGB(), 0xFF0000FFu);
    ASSERT_EQ(script.run("QXMatrix3D.sIdentityMatrix:setRawData(12, 7)"), "");
    EXPECT_EQ(QXMatrix3D::sIdentityMatrix.m[12], 7);
}

}  // namespace
