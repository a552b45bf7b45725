/*
 * Runs the packer executable through the shell and judges it by exit status and by what the
 * engine's loader reads back. One test packs a small folder twice, plain and with `--scripts`,
 * then loads both results through one engine. The other checks that an overlong name makes the
 * command fail without leaving a pack behind.
 */
#include "tests/assets/AssetsTestSupport.h"

#include "assets/PackRecordReader.h"
#include "assets/QXPackFile.h"
#include "core/QXConfigFile.h"

#include <cstdlib>

using namespace assets_test;

// The qxpack command's packs read back through the asset queue, plain and
// as a script pack.
TEST(QxpackTool, PacksAFolderTheQueueReads)
{
    StaticSettingsGuard settings;
    QXAssets::STEP_LOADED = false;
    QXAssets::RES_CACHE = false;
    TempFolder dir{kTempParent};
    writeFile(dir.file("src/a.ini"), "[a]\r\nk=v\r\n");
    writeFile(dir.file("src/sub/b.bin"), std::string(10000, 'b'));
    std::string out = dir.file("out/p.pack");
    fs::create_directories(dir.file("out"));
    std::string command = std::string(QXPACK_PATH) + " " + dir.file("src") + " " + out + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string scripts = dir.file("out/scripts.pack");
    command = std::string(QXPACK_PATH) + " --scripts " + dir.file("src") + " " + scripts + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(std::system((std::string(QXPACK_PATH) + " 2> /dev/null").c_str()), 0);

    Engine engine(dir.folder() + "data/");
    Recorder done, scriptDone;
    engine.assets.loadFile(out, done.fn());
    engine.assets.loadFile(scripts, scriptDone.fn());
    engine.frames(2);
    ASSERT_EQ(done.calls.size(), 1u);
    auto* pack = static_cast<QXPackFile*>(done.calls[0]);
    std::string folder = dir.file("out/");
    // Entries are named under the folder holding the pack, not the source folder: `src/a.ini`
    // comes back as `out/a.ini`.
    EXPECT_EQ(pack->getFiles(), (std::vector<std::string>{folder + "a.ini", folder + "sub/b.bin"}));
    EXPECT_EQ(bytesText(engine.assets.getByteArray(folder + "sub/b.bin")), std::string(10000, 'b'));
    delete pack;

    ASSERT_EQ(scriptDone.calls.size(), 1u);
    auto* raw = static_cast<QXByteArray*>(scriptDone.calls[0]);
    // Descrambling changes the array in place, so it has to come before the first read.
    ASSERT_TRUE(QXAssets::descramblePack(*raw));
    EXPECT_EQ(raw->readString(), "a.ini");
}

// A file whose name inside the folder is longer than a pack's record takes
// is not packed: the engine would refuse the whole pack.
TEST(QxpackTool, RefusesANameThePackCannotHold)
{
    TempFolder dir{kTempParent};
    std::string deep = "src";
    // The 4 characters of `src/` don't count towards the packed name, so the loop ends with at
    // least kMaxNameBytes inside the folder, and `/f.bin` adds 6 more.
    while (deep.size() <= PackRecordReader::kMaxNameBytes + 3)
        deep += "/" + std::string(200, 'd');
    writeFile(dir.file(deep + "/f.bin"), "x");
    // This name is 206 characters long and must still be accepted.
    writeFile(dir.file("near/" + std::string(200, 'd') + "/f.bin"), "x");
    const std::string out = dir.file("p.pack");
    EXPECT_NE(std::system((std::string(QXPACK_PATH) + " " + dir.file("src") + " " + out + " 2> /dev/null").c_str()), 0);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(std::system((std::string(QXPACK_PATH) + " " + dir.file("near") + " " + out + " > /dev/null").c_str()), 0);
}
