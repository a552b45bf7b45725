// Lua-level tests of the platform area of the script API: the input
// processor reached through instance, its keyboard and mouse events reaching
// script listeners, the platform's operations that return script values of
// their own, and the sound manager (each .lua file under lua/ is a list of
// plain asserts run in a fresh client state).

#include <malloc.h>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap in use (its malloc replaces glibc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "assets/QXAssets.h"
#include "bindings/core/CoreBindings.h"
#include "bindings/platform/PlatformBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXLifetime.h"
#include "core/QXMouseEvent.h"
#include "core/QXWeakRef.h"
#include "core/QXXML.h"
#include "core/QXXMLTree.h"
#include "core/ScriptStore.h"
#include "platform/input/QXTouchProcessor.h"
#include "platform/sound/Win32SoundManager.h"
#include "platform/win32/Win32Platform.h"
#include "tests/assets/AssetsTestSupport.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"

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
    std::string run(const std::string& code) { return script.run(code); }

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

// The processor is the application's: nil before it exists and after it is
// gone, the same object while it lives.
TEST_F(PlatformScriptTest, TouchProcessorInstanceFollowsTheObject)
{
    EXPECT_EQ(run("assert(QXTouchProcessor:instance() == nil)"), "");
    {
        QXTouchProcessor processor;
        EXPECT_EQ(run("local p = QXTouchProcessor:instance()\n"
                      "assert(p ~= nil and tolua.type(p) == 'QXTouchProcessor')\n"
                      "assert(p == QXTouchProcessor:instance())"),
                  "");
    }
    EXPECT_EQ(run("assert(QXTouchProcessor:instance() == nil)"), "");
}

TEST_F(PlatformScriptTest, KeyboardAndMouseEventsReachScriptListeners)
{
    QXTouchProcessor processor;
    ASSERT_EQ(run("seen = {}\n"
                  "local p = QXTouchProcessor:instance()\n"
                  "p:addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)\n"
                  "  seen[#seen + 1] = 'down ' .. e:getKeyCode() .. ' ' .. tostring(e:isCtrlKey())\n"
                  "end, 'QXKeyboardEvent'))\n"
                  "p:addEventListener(QXKeyboardEvent.KEY_CODE, QXFunction(function(e)\n"
                  "  seen[#seen + 1] = 'code ' .. e:getCharCode() .. ' ' .. e:getKeyCode()\n"
                  "end, 'QXKeyboardEvent'))\n"
                  "p:addEventListener(QXMouseEvent.DOUBLE_CLICK, QXFunction(function(e)\n"
                  "  seen[#seen + 1] = 'double ' .. e:getStageX() .. ',' .. e:getStageY() .. ' ' ..\n"
                  "    tostring(e:isLeftButton())\n"
                  "end, 'QXMouseEvent'))\n"),
              "");
    QXKeyboardEvent key;
    key.init(&processor, QXKeyboardEvent::KEY_DOWN);
    key.keyCode = 30;
    key.ctrlKey = true;
    processor.dispatch(&key);
    QXKeyboardEvent text;
    text.init(&processor, QXKeyboardEvent::KEY_CODE);
    text.charText = "a";
    processor.dispatch(&text);
    QXMouseEvent mouse;
    mouse.init(&processor, QXMouseEvent::DOUBLE_CLICK);
    mouse.stageX = 12;
    mouse.stageY = 34;
    processor.dispatch(&mouse);
    EXPECT_EQ(run("assert(#seen == 3, #seen)\n"
                  "assert(seen[1] == 'down 30 true', seen[1])\n"
                  "assert(seen[2] == 'code a 0', seen[2])\n"
                  "assert(seen[3] == 'double 12,34 false', seen[3])\n"
                  "assert(QXKeyboardEvent.KEY_DOWN == 101 and QXKeyboardEvent.KEY_CODE == 102)\n"
                  "assert(QXMouseEvent.CLICK == 103 and QXMouseEvent.MIDDLE_UP == 116)"),
              "");
}

TEST_F(PlatformScriptTest, ConfigFilesAndXmlDocuments)
{
    runLua("config_xml.lua");
}

TEST_F(PlatformScriptTest, XmlCursorsLiveAsLongAsTheirDocument)
{
    runLua("xml_cursors.lua");
}

// The engine reads a document and a byte array a script also holds, and runs
// a script in the middle (a listener, a load callback) that deletes both: the
// script's values read as deleted at once, the document's cursors read as
// empty, and the memory stays until the flush, after the engine has left it.
TEST_F(PlatformScriptTest, DocumentsAndBytesDeletedInsideACallWaitForTheFlush)
{
    auto* doc = new QXXMLTree();
    doc->loadText("<a k=\"v\"><b>t</b></a>");
    auto* bytes = new QXByteArray();
    ASSERT_TRUE(bytes->init(16));
    const QXXMLTree::Node* node = doc->node();
    ASSERT_NE(node, nullptr);
    lua_State* L = script.state();
    tolua_pushusertype(L, doc, "QXXML");
    lua_setglobal(L, "DOC");
    tolua_pushusertype(L, bytes, "QXByteArray");
    lua_setglobal(L, "BYTES");
    ASSERT_EQ(run("CHILD = DOC:element('b')"), "");
    {
        QXLifetime::CallScope inside;
        EXPECT_EQ(run("DOC:delete()\n"
                      "BYTES:delete()\n"
                      "assert(not pcall(DOC.hasElement, DOC), 'the document reads as deleted')\n"
                      "assert(not pcall(BYTES.getLength, BYTES), 'the bytes read as deleted')\n"
                      "assert(not CHILD:hasElement() and CHILD:text() == '', 'its cursors read as empty at once')\n"),
                  "");
        // What the engine was reading is still there.
        EXPECT_EQ(node->name(), "a");
        EXPECT_EQ(node->firstChild()->text(), "t");
        EXPECT_EQ(bytes->capacity(), 16u);
        EXPECT_TRUE(bytes->writeByte(1));
        EXPECT_EQ(QXLifetime::pending(), 2);
    }
    QXLifetime::flush();
    EXPECT_EQ(QXLifetime::pending(), 0);
    EXPECT_EQ(run("CHILD:delete()"), "");
}

TEST_F(PlatformScriptTest, AssetQueueSettingsTablesAndLoads)
{
    QXAssets assets;
    assets.loaderSlots.resize(2);
    QXAssets::Bytes held = QXAssets::shareBytes(std::make_unique<QXByteArray>());
    held->init(3);
    held->setResUrl("held.bin");
    ASSERT_TRUE(assets.ByteArrays.put("held.bin", held));
    held.reset();
    runLua("assets.lua");
    EXPECT_EQ(assets.loaderSlots.size(), 4u) << "never shrinks";
    EXPECT_EQ(script.run("QXAssets:instance():setLoaderCount(5.9)"), "");
    EXPECT_EQ(assets.loaderSlots.size(), 5u) << "the count truncates";
    EXPECT_EQ(assets.urlVersions["queued.bin"], 3);
    bool queued = false;
    for (const LoadRequest& request : assets.requestQueue) {
        if (request.url == "queued.bin") {
            queued = true;
            EXPECT_EQ(request.priority, 5);
        }
    }
    EXPECT_TRUE(queued);
    EXPECT_EQ(assets.textureAliases["btn"], "ui/a.png");
    QXAssets::ASSETS_URL.clear();
}

// Documents belong to the queue, yet a script may delete one it got from
// it: the queue then never frees it again, when it goes or when a removal
// waiting for the listeners comes due (ASan reports a double free otherwise),
// and its dump no longer counts or names it.
TEST_F(PlatformScriptTest, AQueueDocumentDeletedByAScriptIsFreedOnce)
{
    QXWeakRef<QXXML> doc;
    {
        QXAssets assets;
        doc = static_cast<QXXML*>(assets.onFileLoaded(assets_test::fileBytes("doc.xml", "<root n=\"1\"/>"), "doc.xml"));
        ASSERT_NE(doc.get(), nullptr);
        ASSERT_TRUE(assets.ByteArrays.put("listener.xml", assets_test::fileBytes("listener.xml", "<root n=\"2\"/>")));
        ASSERT_NE(assets.onFileLoaded(assets_test::fileBytes("kept.xml", "<root/>"), "kept.xml"), nullptr);
        testing::internal::CaptureStdout();
        runLua("asset_documents.lua");
        const std::string dumped = testing::internal::GetCapturedStdout();
        EXPECT_EQ(doc.get(), nullptr);
        EXPECT_EQ(assets.getXML("listener.xml"), nullptr);
        // The listings name the document that is still there, and only it.
        EXPECT_EQ(dumped, "XMLs\t1\nkept.xml\nXMLs\t1\n");
    }
    EXPECT_EQ(doc.get(), nullptr);
}

TEST_F(PlatformScriptTest, PlatformServicesDatesTextsAndFiles)
{
    runLua("platform.lua");
}

namespace {

// Bytes the program holds on its heap now.
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace

TEST_F(PlatformScriptTest, ConfigurationsTheScriptDropsAreFreed)
{
    // A settings file of about 200 KB, read again and dropped each time a
    // page opens; the one value still held keeps working.
    const std::string path = ::testing::TempDir() + "qx_settings.ini";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        for (int section = 0; section < 40; ++section) {
            std::fprintf(file, "[s%d]\r\n", section);
            for (int key = 0; key < 200; ++key)
                std::fprintf(file, "key%d=value_of_key_%d_in_section_%d\r\n", key, key, section);
        }
        std::fclose(file);
    }
    ASSERT_EQ(run("PATH = '" + path +
                  "'\n"
                  "KEPT = QXPlatform:instance():loadConfig(PATH)\n"
                  "collectgarbage('collect')\n"),
              "");
    const size_t before = heapInUse();
    EXPECT_EQ(run("for i = 1, 60 do\n"
                  "  local config = QXPlatform:instance():loadConfig(PATH)\n"
                  "  assert(config:getItemVal('s3', 'key7') == 'value_of_key_7_in_section_3')\n"
                  "  collectgarbage('collect')\n"
                  "end\n"
                  "for _ = 1, 3 do collectgarbage('collect') end\n"
                  "assert(KEPT:getItemVal('s39', 'key199') == 'value_of_key_199_in_section_39')\n"),
              "");
    const size_t after = heapInUse();
    // Sixty copies held would be several tens of megabytes; two or three
    // waiting for their finaliser are fine.
    EXPECT_LT(after > before ? after - before : 0, size_t{8} << 20) << "heap grew from " << before << " to " << after;
    std::remove(path.c_str());
}

TEST_F(PlatformScriptTest, PlatformOperationsWithScriptValuesOfTheirOwn)
{
    // The program's platform, as the application links it.
    ASSERT_EQ(QXPlatform::instance, &Win32Platform::shared());
    ScriptStore::instance().put("/scripts/a.lua", "return 7", 8);
    EXPECT_EQ(run("local platform = QXPlatform:instance()\n"
                  "assert(platform:getScriptData('scripts/a.lua') == 'return 7')\n"
                  "assert(platform:getScriptData('./scripts/a.lua') == 'return 7')\n"
                  "assert(platform:getScriptData('scripts/none.lua') == nil)\n"
                  "local data = QXData:new_local()\n"
                  "local seen = platform:typeTransform(data, data:getType())\n"
                  "assert(tolua.type(seen) == 'QXData', tolua.type(seen))\n"
                  "local plain = QXObject:new_local()\n"
                  "local same = platform:typeTransform(plain, data:getType())\n"
                  "assert(rawequal(same, plain) and tolua.type(same) == 'QXObject', tolua.type(same))\n"
                  "local made = QXObject:CREATE(QXData.sType)\n"
                  "assert(tolua.type(made) == 'QXObject', 'seen so far as its base')\n"
                  "assert(rawequal(platform:typeTransform(made, QXObjectVector.sType), made))\n"
                  "assert(tolua.type(made) == 'QXObject', 'a type outside its chain leaves it')\n"
                  "assert(rawequal(platform:typeTransform(made, QXData.sType), made))\n"
                  "assert(tolua.type(made) == 'QXData' and made:getInt() == 0, 'now answers as its class')\n"
                  "made:delete()\n"
                  "assert(platform:typeTransform(nil, QXData.sType) == nil)\n"
                  "local list = platform:foreachDir('/nonexistent/folder', true)\n"
                  "assert(list:size() == 0)\n"
                  "local ok, message = pcall(platform.typeTransform, platform, 3)\n"
                  "assert(not ok and message:find(\"error in function 'typeTransform'\"), message)"),
              "");
    ScriptStore::instance().clear();
}

}  // namespace
