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
#include <tolua++.h>
#include <lua.hpp>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap in use (its malloc replaces glibc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "assets/PackWriter.h"
#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "bindings/core/CoreBindings.h"
#include "bindings/platform/PlatformBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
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

// A configuration lives as long as its script value, through a keeper in
// the registry. The debug library reaches that keeper: its finaliser run by
// hand frees the configuration once and leaves the value reading as deleted
// (it used to leave the value on freed memory).
TEST_F(PlatformScriptTest, AConfigKeeperRunByHandLeavesItsValueDeleted)
{
    const std::string path = testing::TempDir() + "qx-keeper-missing.ini";
    EXPECT_EQ(run("local c = QXPlatform:instance():loadConfig('" + path +
                  "')\n"
                  "assert(c:numItems() == 0)\n"
                  "local n = 0\n"
                  "for _, keeper in pairs(debug.getregistry()['qx.keptConfigs']) do\n"
                  "  local gc = debug.getmetatable(keeper).__gc\n"
                  "  gc(keeper); gc(keeper)\n"
                  "  n = n + 1\n"
                  "end\n"
                  "assert(n == 1, 'one keeper')\n"
                  "assert(not pcall(c.numItems, c), 'the value reads as deleted')\n"
                  "c = nil\n"
                  "collectgarbage(); collectgarbage()\n"),
              "");
}

// A sound a script deletes from inside a script call (a delayed call here)
// leaves its manager at once; its memory goes at the flush. The manager used
// to keep listing the deleted sound, hand it out again as an idle one, and
// touch it after the flush had freed it. destroySound frees the same way.
TEST_F(PlatformScriptTest, ASoundFreedInsideAScriptCallLeavesItsManagerAtOnce)
{
    auto manager = std::make_unique<Win32SoundManager>();
    ASSERT_EQ(run("local m = QXSoundManager:instance()\n"
                  "local first = m:playSound('a.mp3')\n"
                  "assert(first == m:playSound('b.mp3'), 'an idle sound is taken over')\n"
                  "QXScheduler:instance():delayCall(QXFunction(function()\n"
                  "  first:delete()\n"
                  "  assert(tolua.isnull(first))\n"
                  "  KEPT = m:playSound('c.mp3')\n"
                  "end), 0)\n"
                  "test.advance(1)\n"),
              "");
    ASSERT_EQ(manager->sounds.size(), 1u);
    manager->setVolume(0.5f);
    EXPECT_EQ(run("KEPT:setVolume(0.75)\n"
                  "assert(KEPT:getVolume() == 0.75 and not KEPT:hasData())\n"
                  "QXScheduler:instance():delayCall(QXFunction(function()\n"
                  "  QXSoundManager:instance():destroySound(KEPT)\n"
                  "  assert(tolua.isnull(KEPT))\n"
                  "end), 0)\n"
                  "test.advance(1)\n"),
              "");
    EXPECT_TRUE(manager->sounds.empty());
    EXPECT_EQ(QXLifetime::pending(), 0);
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
// it: the queue then never frees it again, when it goes or when the free of
// a removal comes due (ASan reports a double free otherwise), and its dump
// no longer counts or names it.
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
    QXLifetime::flush();
}

// The engine reads a document of the queue and calls script code in the
// middle (a scene or a layout built from it dispatches to listeners); the
// script removes the document or deletes it. It is dead at once to scripts,
// weak references and the cursors on it, and the engine's reading after the
// call reads memory that is still there (it read freed memory before): the
// tree goes at the flush.
TEST_F(PlatformScriptTest, ADocumentTheEngineReadsOutlivesTheScriptsFreeUntilTheFlush)
{
    const char* actions[] = {"assets:removeResource('doc.xml')", "assets:getXML('doc.xml'):delete()",
                             "local d = assets:getXML('doc.xml'); assets:removeResource('doc.xml'); "
                             "assert(not pcall(d.delete, d), 'removed: its value reads as deleted')"};
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        QXAssets assets;
        auto* document = static_cast<QXXML*>(
            assets.onFileLoaded(assets_test::fileBytes("doc.xml", "<root n=\"1\"><child m=\"2\"/></root>"), "doc.xml"));
        ASSERT_NE(document, nullptr);
        QXEventDispatcher reader;
        lua_State* L = script.state();
        tolua_pushusertype(L, &reader, "QXEventDispatcher");
        lua_setglobal(L, "READER");
        ASSERT_EQ(run(std::string("local assets = QXAssets:instance()\n"
                                  "READER:addEventListener(QXEvent.COMPLETE, QXFunction(function()\n  ") +
                      action +
                      "\n  assert(assets:getXML('doc.xml') == nil)\n"
                      "end))\n"),
                  "");
        QXWeakRef<QXXML> watch(document);
        std::unique_ptr<QXXML> child(document->element("child"));
        ASSERT_EQ(child->getInt("m"), 2);
        QXEvent event(&reader, QXEvent::COMPLETE);
        reader.dispatch(&event);
        EXPECT_EQ(document->getInt("n"), 1) << "the engine's reading goes on in memory still there";
        EXPECT_TRUE(watch.expired()) << "dead at once";
        EXPECT_EQ(child->getInt("m"), 0) << "cursors on it read as empty at once";
        EXPECT_EQ(assets.getXML("doc.xml"), nullptr);
        EXPECT_GT(QXLifetime::pending(), 0);
        child.reset();
        QXLifetime::flush();
        EXPECT_EQ(QXLifetime::pending(), 0);
        reader.removeAllEventListeners();
    }
}

// A listener of a document's load deletes it; the engine's listener after it
// still gets a live document (it read freed memory before).
TEST_F(PlatformScriptTest, ADocumentDeletedByItsFirstListenerReachesTheNextOnesAlive)
{
    QXAssets assets;
    ASSERT_EQ(run("QXAssets:instance():loadFile('doc.xml', QXFunction(function(xml)\n"
                  "  xml:delete()\n"
                  "  assert(QXAssets:instance():getXML('doc.xml') == nil)\n"
                  "end, 'QXXML'))\n"),
              "");
    struct Reader {
        int read = -1;
        void on(void* xml) { read = static_cast<QXXML*>(xml)->getInt("n"); }
    } reader;
    assets.loadFile("doc.xml", QXFunction::fromMethod(&reader, &Reader::on));
    assets.completeLoad(assets_test::fileBytes("doc.xml", "<root n=\"7\"/>").get());
    EXPECT_EQ(reader.read, 7);
    EXPECT_EQ(assets.getXML("doc.xml"), nullptr);
    QXLifetime::flush();
    EXPECT_EQ(QXLifetime::pending(), 0);
}

// A script removes a pack from the listeners of its own load: from one of
// its records' listeners while the pack is being read (the reading goes on;
// the pack's own waiters are forgotten with its url), and from the pack's
// own load listener (every later listener gets a live pack). Removed, it is
// no longer the queue's, and not freed by it.
TEST_F(PlatformScriptTest, APackRemovedFromItsOwnLoadListeners)
{
    QXAssets assets;
    auto packBytes = [](const std::string& url) {
        PackWriter w;
        w.add("a.ini", "[a]\r\nk=1\r\n");
        w.add("b.bin", "B");
        w.add("c.ini", "[c]\r\n");
        QXAssets::Bytes bytes = QXAssets::shareBytes(std::make_unique<QXByteArray>());
        bytes->writeBuff(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
        bytes->setResUrl(url);
        return bytes;
    };
    ASSERT_TRUE(assets.ByteArrays.put("pk/p.pack", packBytes("pk/p.pack")));
    EXPECT_EQ(run("local assets = QXAssets:instance()\n"
                  "QXAssets.STEP_LOADED = false\n"
                  "local order = {}\n"
                  "assets:loadFile('pk/a.ini', QXFunction(function(config)\n"
                  "  P = assets:getPackFile('pk/p.pack')\n"
                  "  assets:removeResource('pk/p.pack')\n"
                  "  assert(assets:getPackFile('pk/p.pack') == nil)\n"
                  "  order[#order + 1] = 'a ' .. config:getItemVal('a', 'k')\n"
                  "end, 'QXConfigFile'))\n"
                  "assets:loadFile('pk/c.ini', QXFunction(function() order[#order + 1] = 'c' end))\n"
                  "assets:loadFile('pk/p.pack', QXFunction(function(pack)\n"
                  "  order[#order + 1] = 'p'\n"
                  "end, 'QXPackFile'))\n"
                  "assert(table.concat(order, ',') == 'a 1,c', table.concat(order, ','))\n"
                  "assert(tolua.type(P) == 'QXPackFile', 'the pack is alive, its own waiters forgotten')\n"
                  "assets:loadFile('pq/q.pack', QXFunction(function(pack)\n"
                  "  assets:removeResource('pq/q.pack')\n"
                  "end, 'QXPackFile'))\n"
                  "assets:loadFile('pq/q.pack', QXFunction(function(pack) Q = pack end, 'QXPackFile'))\n"),
              "");
    // The second pack arrives with both listeners waiting.
    assets.completeLoad(packBytes("pq/q.pack").get());
    EXPECT_EQ(run("assert(Q ~= nil and tolua.type(Q) == 'QXPackFile')\n"
                  "assert(QXAssets:instance():getPackFile('pq/q.pack') == nil)\n"
                  "QXAssets.STEP_LOADED = true\n"),
              "");
    EXPECT_EQ(assets.getPackFile("pk/p.pack"), nullptr);
    QXLifetime::flush();
    EXPECT_EQ(QXLifetime::pending(), 0);
    // Whoever took them frees them; the engine here.
    lua_State* L = script.state();
    for (const char* name : {"P", "Q"}) {
        lua_getglobal(L, name);
        auto* pack = static_cast<QXPackFile*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        ASSERT_NE(pack, nullptr) << name;
        EXPECT_FALSE(pack->isOwnedByEngine());
        delete pack;
    }
    EXPECT_EQ(run("assert(tolua.isnull(P) and tolua.isnull(Q))"), "");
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
                  "local other = platform:typeTransform(plain, data:getType())\n"
                  "assert(type(other) == 'userdata' and getmetatable(other) == nil, 'a bare address')\n"
                  "assert(not rawequal(other, plain) and not pcall(function() return other:getType() end))\n"
                  "assert(rawequal(other, platform:typeTransform(plain, QXObjectVector.sType)), 'the same address')\n"
                  "assert(tolua.type(plain) == 'QXObject' and plain:getType() == QXObject.sType)\n"
                  "local made = QXObject:CREATE(QXData.sType)\n"
                  "assert(tolua.type(made) == 'QXObject', 'seen so far as its base')\n"
                  "local bare = platform:typeTransform(made, QXObjectVector.sType)\n"
                  "assert(type(bare) == 'userdata' and not rawequal(bare, made))\n"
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
