// Lua-level tests of the core area of the script API: each .lua file under
// lua/ is a list of plain asserts run in a fresh client state with the core
// classes.

#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "bindings/core/CoreBindings.h"
#include "bindings/core/CoreClassTables.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXData.h"
#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXObjEvent.h"
#include "core/QXTouchEvent.h"
#include "core/QXTween.h"
#include "core/QXUIEvent.h"
#include "core/ScriptClassName.h"
#include "tests/bindings/ScriptClassChecks.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TestModules.h"

namespace {

const EngineModules& coreModules()
{
    registerCoreModule(testModules());
    registerCoreBindings(testModules());
    return testModules();
}

class CoreScriptTest : public ::testing::Test {
protected:
    void runLua(const char* name)
    {
        const std::string path = std::string(QX_TEST_DATA_DIR) + "/lua/" + name;
        EXPECT_EQ(script.runFile(path), "") << name;
    }

    ScriptTestState script{coreModules()};
};

TEST_F(CoreScriptTest, ArgumentTestsConversionsAndErrorTexts)
{
    runLua("errors.lua");
}
TEST_F(CoreScriptTest, CollectionDeleteAndEngineFrees)
{
    runLua("ownership.lua");
}
TEST_F(CoreScriptTest, DeletesInsideEngineCallsAndReferencesIntoValues)
{
    runLua("lifetimes.lua");
}

TEST_F(CoreScriptTest, WhatACallMakesAndDropsGoesAtOnceWhatItFoundWaits)
{
    runLua("frees_in_call.lua");
}

TEST_F(CoreScriptTest, SchedulerCallsDrivenByFrames)
{
    runLua("scheduler.lua");
}
TEST_F(CoreScriptTest, FunctionsMadeInCoroutinesRunAndRelease)
{
    runLua("function_coroutine.lua");
}
TEST_F(CoreScriptTest, ListenersFireInDispatchOrder)
{
    runLua("events.lua");
}
TEST_F(CoreScriptTest, ListenerChangesCostTheSameHoweverManyListen)
{
    runLua("listener_scale.lua");
}
TEST_F(CoreScriptTest, CallbackArgumentsArriveAsTheirOwnClass)
{
    runLua("function_types.lua");
}
TEST_F(CoreScriptTest, TweenStartOverloads)
{
    runLua("tween.lua");
}
TEST_F(CoreScriptTest, TweenPoolCountsReturnAfterEveryCycle)
{
    runLua("tween_pool.lua");
}
TEST_F(CoreScriptTest, ScriptListFamilies)
{
    runLua("vectors.lua");
}
TEST_F(CoreScriptTest, ByteArrayReadsAndWrites)
{
    runLua("bytearray.lua");
}
TEST_F(CoreScriptTest, UtilityHelpersAndLengthPrefixedTexts)
{
    runLua("utils.lua");
}
TEST_F(CoreScriptTest, TypeRecordAssignmentIsRefusedUnlessItChangesNothing)
{
    runLua("stype.lua");
}
TEST_F(CoreScriptTest, TypeRecordAssignmentNeverMakesACycle)
{
    runLua("stype_cycle.lua");
}
TEST_F(CoreScriptTest, CastAnswersOnlyAClassTheValueIs)
{
    runLua("cast.lua");
}
TEST_F(CoreScriptTest, KeptTypeRecordOutlivesTheObjectsThatAnsweredIt)
{
    runLua("cached_type.lua");
}
// Values made every frame and let go, without a forced collection: the heap
// after 8N frames stays within the slack of the heap after N.
TEST_F(CoreScriptTest, HeapStaysFlatWhenValuesAreMadeEveryFrame)
{
    runLua("growth.lua");
}
// A dropped array's buffer paces the collector: arrays of 256 KiB made and
// dropped one after another hold a few buffers at once, not hundreds (the
// Lua heap alone never asked for a collection before their count did).
TEST_F(CoreScriptTest, DroppedArraysPaceTheCollectorByTheirBuffers)
{
    if (!PeakLiveBytes::measured())
        GTEST_SKIP() << "no measure of live bytes here";
    const struct {
        const char* form;
        const char* make;
    } cases[] = {
        {"call form", "local b = QXByteArray() b:init(262144)"},
        {"taken over", "local b = QXByteArray:new() b:init(262144) tolua.takeownership(b)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        ASSERT_EQ(script.run("collectgarbage('collect')"), "");
        PeakLiveBytes::reset();
        ASSERT_EQ(script.run(std::string("for i = 1, 300 do ") + c.make + " b:writeInt(i) end"), "");
        EXPECT_LT(PeakLiveBytes::get(), std::size_t(24) << 20) << "300 arrays of 256 KiB, one alive at a time";
    }
}

// The core's create-use-release cycles (values, objects, byte arrays,
// lists, delayed calls, listeners), N and 8N times: heap, live counts and
// resident memory stay within their slack. tools/growth.sh runs the long form.
TEST_F(CoreScriptTest, GrowthSweepOfTheCoreCycles)
{
    runLua("growth_sweep.lua");
}

// The class a value is handed over as is the one its record was registered
// as, whatever its record's fields say by then.
TEST_F(CoreScriptTest, HandedOverClassIsTheRegisteredOne)
{
    QXData data;
    QXObject::Type& record = QXData::sType;
    const std::string name = record.name;
    const QXObject::Type* parent = record.parent;
    record.name = "QXObjectVector";
    record.parent = &QXEventDispatcher::sType;
    const std::string handed = scriptClassOf(&data, "QXObject");
    const std::string asEventDispatcher = scriptClassOf(&data, "QXEventDispatcher");
    record.name = name;
    record.parent = parent;
    EXPECT_EQ(handed, "QXData");
    EXPECT_EQ(asEventDispatcher, "QXEventDispatcher") << "a QXData is no event dispatcher";
    EXPECT_TRUE(ScriptClassName::derivesFrom(&QXData::sType, &QXObject::sType));
    EXPECT_FALSE(ScriptClassName::derivesFrom(&QXData::sType, &QXAnimatable::sType));
}

// The packages add members to the class tables and leave each class with the
// engine's collector of its kind (the generator would enter classes with
// constructors again, under collectors of its own).
TEST_F(CoreScriptTest, ClassesKeepTheEngineCollectorsAfterThePackages)
{
    EXPECT_EQ(collectorMismatches(script.state(), coreClassTables()), "");
    EXPECT_EQ(script.run("assert(QXData.new_local ~= nil and QXByteArray.new_local ~= nil)"), "")
        << "the packages did open";
}

// The script constants are the engine's own codes.
TEST_F(CoreScriptTest, ConstantsMatchTheEngineCodes)
{
    struct Case {
        const char* expression;
        int engineValue;
    };
    const Case cases[] = {
        {"QXEvent.ADDED", QXEvent::ADDED},
        {"QXEvent.RESIZE", QXEvent::RESIZE},
        {"QXEvent.COMPLETE", QXEvent::COMPLETE},
        {"QXEvent.MOVE", QXEvent::MOVE},
        {"QXEvent.LOSTED", QXEvent::LOSTED},
        {"QXEvent.ACTIVATE", QXEvent::ACTIVATE},
        {"QXEvent.PROGRESS", QXEvent::PROGRESS},
        {"QXMouseEvent.CLICK", QXMouseEvent::CLICK},
        {"QXMouseEvent.MIDDLE_UP", QXMouseEvent::MIDDLE_UP},
        {"QXKeyboardEvent.KEY_UP", QXKeyboardEvent::KEY_UP},
        {"QXKeyboardEvent.KEY_CODE", QXKeyboardEvent::KEY_CODE},
        {"QXTouchEvent.MENU", QXTouchEvent::MENU},
        {"QXObjEvent.OBJ_LOADED", QXObjEvent::OBJ_LOADED},
        {"QXObjEvent.ENT_LOAD_MESH", QXObjEvent::ENT_LOAD_MESH},
        {"QXUIEvent.CHANGE", QXUIEvent::CHANGE},
        {"QXUIEvent.INPUT_ENTER", QXUIEvent::INPUT_ENTER},
        {"QXTween.TYPE_SPEEDDOWN", QXTween::TYPE_SPEEDDOWN},
        {"QXTween.TYPE_TARGET", QXTween::TYPE_TARGET},
    };
    lua_State* L = script.state();
    for (const Case& c : cases) {
        const std::string code = std::string("return ") + c.expression;
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << c.expression;
        EXPECT_EQ(lua_tonumber(L, -1), c.engineValue) << c.expression;
        lua_pop(L, 1);
    }
}

}  // namespace
