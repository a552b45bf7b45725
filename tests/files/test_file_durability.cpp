// Every writer of the engine, run over a good file (or set of files) with
// writes failing at the first byte, in the middle, at the fsync and at the
// close, and killed at random moments while it saves in a loop: afterwards
// each target is exactly the old file or exactly the new one, a set is
// wholly old or wholly new, and a save that did not land never reports
// success. QX_DURABILITY_KILLS sets the number of kills (tools/durability.sh
// runs the long form).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FileFaults.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "platform/win32/Win32Platform.h"
#include "server/db/DBTool.h"
#include "server/link/ObjIDManager.h"
#include "server/world/AOI.h"
#include "server/world/PacketSink.h"
#include "tests/support/TempFolder.h"
#include "tests/world/SceneTestSupport.h"
#include "world/QXAStar.h"
#include "world/QXLamp.h"
#include "world/QXMapExport.h"
#include "world/QXMeshExport.h"
#include "world/QXSceneSave.h"
#include "world/QXTerrainObj.h"

using namespace file_faults;

namespace {

// How a writer answers: a boolean, or (a script function that returns
// nothing) one "IO_ERROR:" line when it fails.
enum class Answer { Bool, Line };

struct Writer {
    const char* name;
    Answer answer;
    // Writes variant 0 or 1 into the folder; a Line writer's answer is
    // ignored.
    std::function<bool(const std::string& folder, int variant)> save;
    // For a set of files: each file's place in the order its renames land
    // (files of one place land in name order). A kill between two renames
    // leaves the files landed so far of the one save and the rest of the
    // other, each file whole.
    std::function<int(const std::string& name)> renameRank = nullptr;
    // Writes through a temporary of a fixed name of its own (the database's),
    // which two copies must not share: the database lock keeps them apart.
    bool fixedTemporary = false;
};

bool endsWith(const std::string& name, const std::string& tail)
{
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

struct NoPackets : PacketSink {
    SendPacket* sendSlot() override { return nullptr; }
    void queueSend() override {}
};

// What the writers write, built once in the parent so that a child forked
// to save finds it made.
struct Subjects {
    Subjects()
    {
        for (int v = 0; v < 2; ++v) {
            // A config of many keys, saved over itself.
            config[v].addItem("default");
            for (int k = 0; k < 5000; ++k)
                config[v].setItemVal("default", "key" + std::to_string(k), "value" + std::to_string(k * (v + 1)));
            bytes[v].init(0);
            for (int k = 0; k < 50000; ++k)
                bytes[v].writeInt(k * (v + 3));

            scene[v].reset(QXScene::createObj());
            scene[v]->initWithEmpty(2, 2, 8, 32, 32, 1);
            map[v] = QXMapExport::createMap(40 + 5 * v, 30);
            // Pictures of two sizes.
            minimapOf[v] = QXMapExport::createMap(40 + 10 * v, 30);
            mesh[v].loaded = true;
            mesh[v].magic = "MESH_FILE";
            chunks[v].name = v == 0 ? "old" : "new";
            chunks[v].texture = v == 0 ? "old.png" : "new.png";
            for (int i = 0; i < 3000; ++i) {
                chunks[v].positions.insert(chunks[v].positions.end(), {float(i), float(v), 1.0f});
                chunks[v].uv.insert(chunks[v].uv.end(), {0.5f, float(v)});
            }
            for (uint16_t i = 0; i + 2 < 3000; ++i)
                chunks[v].indices.insert(chunks[v].indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
            mesh[v].chunks.push_back(&chunks[v]);
            aoiMap[v] = aoi.newMap("m" + std::to_string(v), 60 + 20 * v, 50);

            std::ostringstream json;
            json << "{\"players\": [";
            for (int k = 0; k < 500; ++k)
                json << (k ? "," : "") << "{\"_id\": \"p" << k << "\", \"gold\": " << k * (v + 1) << "}";
            json << "]}\n";
            jsonText[v] = json.str();
        }
        // The new scene is lit by a lamp, so its blocks differ from the old.
        auto* lamp = QXLamp::createObj();
        lamp->position = QXVector3(64, 64, 10);
        lamp->range = 100;
        lamp->color = QXColor{1, 0.5f, 0, 1};
        scene[1]->listLamp(lamp);
        scene[1]->genLightBake();
        scene[1]->getMap()->getAStar()->getCell(0, 0)->picID = 3;
        // The database tool reads databases from here; made once.
        for (int v = 0; v < 2; ++v) {
            const std::string json = inputs.file("in" + std::to_string(v) + ".json");
            std::ofstream(json, std::ios::binary) << jsonText[v];
            std::ostringstream err;
            std::ostringstream out;
            dbImported[v] = DBTool::run({"import", json, inputs.file("in" + std::to_string(v) + ".db")}, out, err) == 0;
        }
    }
    ~Subjects()
    {
        for (QXMap* m : map)
            delete m;
        for (QXMap* m : minimapOf)
            delete m;
    }

    scene_test::SceneEngine engine;
    Win32Platform platform;
    QXConfigFile config[2];
    QXByteArray bytes[2];
    std::unique_ptr<QXScene> scene[2];
    QXMap* map[2] = {};
    QXMap* minimapOf[2] = {};
    QXMesh mesh[2];
    QXChunk chunks[2];
    ObjIDManager ids;
    NoPackets sink;
    AOI aoi{ids, sink, stderr};
    int aoiMap[2] = {-1, -1};
    std::string jsonText[2];
    TempFolder inputs;
    bool dbImported[2] = {};
};

Subjects& subjects()
{
    static Subjects* s = new Subjects();
    return *s;
}

std::vector<Writer> writers()
{
    return {
        {"saveConfig", Answer::Line,
         [](const std::string& f, int v) {
             subjects().platform.saveConfig((f + "config.ini").c_str(), &subjects().config[v]);
             return true;
         }},
        {"saveByteArray", Answer::Line,
         [](const std::string& f, int v) {
             subjects().platform.saveByteArray((f + "data.bin").c_str(), &subjects().bytes[v]);
             return true;
         }},
        {"saveSceneFile", Answer::Bool,
         [](const std::string& f, int v) {
             return QXSceneSave::saveSceneFile(f + "town.xml", subjects().scene[v].get());
         },
         [](const std::string& name) { return endsWith(name, ".terrain") ? 0
                                              : endsWith(name, ".map")   ? 1
                                                                         : 2; }},
        {"saveBlocks", Answer::Bool,
         [](const std::string& f, int v) { return QXTerrainObj::saveBlocks(subjects().scene[v]->getTerrain(), f); },
         [](const std::string&) { return 0; }},
        {"saveMap", Answer::Line,
         [](const std::string& f, int v) {
             QXMapExport::saveMap((f + "world.map").c_str(), subjects().map[v], nullptr);
             return true;
         }},
        {"saveMapMinimap", Answer::Line,
         [](const std::string& f, int v) {
             QXMapExport::saveMap(nullptr, subjects().minimapOf[v], (f + "mini.png").c_str());
             return true;
         }},
        {"saveMeshTxt", Answer::Bool,
         [](const std::string& f, int v) {
             return QXMeshExport::saveMeshTxt((f + "box.obj").c_str(), &subjects().mesh[v]);
         },
         [](const std::string& name) { return endsWith(name, ".obj") ? 1 : 0; }},
        {"serverSaveMap", Answer::Bool,
         [](const std::string& f, int v) {
             // The server writes maps only inside its own folder, named relative to it.
             const std::filesystem::path previous = std::filesystem::current_path();
             std::filesystem::current_path(f);
             const bool saved = subjects().aoi.saveMap(subjects().aoiMap[v], "aoi.map");
             std::filesystem::current_path(previous);
             return saved;
         }},
        {"dbExport", Answer::Bool,
         [](const std::string& f, int v) {
             const std::string json = f + "out.json";
             std::ostringstream out, err;
             return DBTool::run({"export", subjects().inputs.file("in" + std::to_string(v) + ".db"), json}, out, err) ==
                    0;
         }},
        {"dbImport", Answer::Bool,
         [](const std::string& f, int v) {
             std::ostringstream out, err;
             return DBTool::run({"import", subjects().inputs.file("in" + std::to_string(v) + ".json"), f + "game.db"},
                                out, err) == 0;
         },
         nullptr, true},
    };
}

class FileDurabilityTest : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(subjects().dbImported[0] && subjects().dbImported[1]);
        const Writer& w = GetParam();
        testing::internal::CaptureStdout();
        const auto start = std::chrono::steady_clock::now();
        const bool newOk = w.save(dir.folder(), 1);
        saveMicros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        newFiles = snapshot(dir.path(), false);
        const bool oldOk = w.save(dir.folder(), 0);
        oldFiles = snapshot(dir.path(), false);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(newOk && oldOk) << out;
        ASSERT_EQ(countLines(out, "IO_ERROR:"), 0) << out;
        ASSERT_FALSE(oldFiles.empty());
        ASSERT_EQ(oldFiles.size(), newFiles.size());
        ASSERT_TRUE(oldFiles != newFiles) << "the two variants must differ to be told apart";
        for (const auto& [name, bytes] : newFiles)
            largest = std::max<uint64_t>(largest, bytes.size());
    }

    // "old", "new" or a description of the mix.
    std::string state()
    {
        const Snapshot now = snapshot(dir.path(), true);
        if (now == oldFiles)
            return "old";
        if (now == newFiles)
            return "new";
        std::string mix;
        for (const auto& [name, bytes] : now) {
            auto o = oldFiles.find(name);
            auto n = newFiles.find(name);
            mix +=
                name + (o != oldFiles.end() && o->second == bytes   ? "=old "
                        : n != newFiles.end() && n->second == bytes ? "=new "
                                                                    : "=torn(" + std::to_string(bytes.size()) + ") ");
        }
        return "mixed: " + mix;
    }

    // Empty when the folder holds the same files as before and each is one
    // save's whole file (of either version); else what is not.
    std::string wholeFiles()
    {
        const Snapshot now = snapshot(dir.path(), true);
        std::string wrong;
        for (const auto& [name, bytes] : now) {
            auto o = oldFiles.find(name);
            auto n = newFiles.find(name);
            if ((o == oldFiles.end() || o->second != bytes) && (n == newFiles.end() || n->second != bytes))
                wrong += name + "=torn(" + std::to_string(bytes.size()) + ") ";
        }
        for (const auto& entry : oldFiles) {
            if (!now.count(entry.first))
                wrong += entry.first + "=missing ";
        }
        return wrong;
    }

    // A set caught between renames: every file whole, the same names as
    // before, and the versions change once at most along the rename order.
    bool landedInOrder(const Writer& w)
    {
        const Snapshot now = snapshot(dir.path(), true);
        if (!w.renameRank || now.size() != oldFiles.size())
            return false;
        std::vector<std::pair<int, std::string>> order;
        for (const auto& entry : now)
            order.emplace_back(w.renameRank(entry.first), entry.first);
        std::sort(order.begin(), order.end());
        int changes = 0;
        std::string last;
        for (const auto& [rank, name] : order) {
            (void)rank;
            const std::string& bytes = now.at(name);
            auto o = oldFiles.find(name);
            auto n = newFiles.find(name);
            const std::string version = o != oldFiles.end() && o->second == bytes   ? "old"
                                        : n != newFiles.end() && n->second == bytes ? "new"
                                                                                    : "";
            if (version.empty())
                return false;
            if (!last.empty() && version != last)
                ++changes;
            last = version;
        }
        return changes <= 1;
    }

    TempFolder dir;
    Snapshot oldFiles;
    Snapshot newFiles;
    uint64_t largest = 0;
    int64_t saveMicros = 0;
};

TEST_P(FileDurabilityTest, AFailedSaveKeepsTheOldFilesAndSaysSo)
{
    const Writer& w = GetParam();
    for (Fault fault : {Fault::FirstByte, Fault::Middle, Fault::Sync, Fault::Close}) {
        SCOPED_TRACE(faultName(fault));
        restore(dir.path(), oldFiles);
        const std::string folder = dir.folder();
        const ChildResult child = runWithFault(fault, largest / 2, [&] { return w.save(folder, 1); });
        ASSERT_TRUE(child.exited) << child.output;
        const bool reportedSuccess =
            w.answer == Answer::Bool ? child.code == 0 : countLines(child.output, "IO_ERROR:") == 0;
        EXPECT_FALSE(reportedSuccess) << child.output;
        if (w.answer == Answer::Line) {
            EXPECT_EQ(countLines(child.output, "IO_ERROR:"), 1) << child.output;
        }
        EXPECT_EQ(state(), "old") << child.output;
        EXPECT_EQ(snapshot(dir.path(), false).size(), oldFiles.size()) << "no temporary is left behind";
    }
}

TEST_P(FileDurabilityTest, AKillAtAnyMomentLeavesTheOldFilesOrTheNew)
{
    const Writer& w = GetParam();
    restore(dir.path(), oldFiles);
    const std::string folder = dir.folder();
    std::mt19937 random(12345);
    // Kills spread over about two saves past the child's start (a forked
    // sanitized process takes milliseconds to reach its first save).
    std::uniform_int_distribution<int64_t> delay(0, 2 * saveMicros + 20000);
    const int kills = killCount(12);
    int oldSeen = 0;
    int newSeen = 0;
    int betweenRenames = 0;
    for (int i = 0; i < kills; ++i) {
        runAndKill(
            [&] {
                w.save(folder, 1);
                w.save(folder, 0);
            },
            delay(random));
        const std::string now = state();
        if (now == "old" || now == "new") {
            (now == "old" ? oldSeen : newSeen)++;
            continue;
        }
        ASSERT_TRUE(landedInOrder(w)) << "kill " << i << ": " << now;
        ++betweenRenames;
    }
    RecordProperty("old", oldSeen);
    RecordProperty("new", newSeen);
    RecordProperty("between_renames", betweenRenames);
}

class TwoCopiesDurabilityTest : public FileDurabilityTest {};

// Two copies of the game saving the same files at once, one the new version
// and one the old, each killed at a random moment: every file is one copy's
// whole file, and the temporaries the kills left are gone after the next
// save. (Between two copies a set may land part from each, file by file.)
TEST_P(TwoCopiesDurabilityTest, EveryFileIsOneCopysWholeSave)
{
    const Writer& w = GetParam();
    restore(dir.path(), oldFiles);
    const std::string folder = dir.folder();
    std::mt19937 random(2024);
    std::uniform_int_distribution<int64_t> delay(0, 2 * saveMicros + 20000);
    const int kills = killCount(8);
    int oneSave = 0;
    for (int i = 0; i < kills; ++i) {
        runAndKillAll({[&] { w.save(folder, 1); }, [&] { w.save(folder, 0); }}, {delay(random), delay(random)});
        ASSERT_EQ(wholeFiles(), "") << "kill " << i;
        const std::string now = state();
        oneSave += now == "old" || now == "new" ? 1 : 0;
    }
    testing::internal::CaptureStdout();
    const bool saved = w.save(folder, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(saved) << out;
    EXPECT_EQ(countLines(out, "IO_ERROR:"), 0) << out;
    EXPECT_EQ(state(), "old");
    EXPECT_EQ(snapshot(dir.path(), false).size(), oldFiles.size()) << "the kills' temporaries are swept";
    RecordProperty("one_save", oneSave);
}

std::string writerName(const testing::TestParamInfo<Writer>& info)
{
    return info.param.name;
}

std::vector<Writer> writersOwningTheirTemporaries()
{
    std::vector<Writer> all = writers();
    std::vector<Writer> own;
    for (const Writer& w : all) {
        if (!w.fixedTemporary)
            own.push_back(w);
    }
    return own;
}

INSTANTIATE_TEST_SUITE_P(Writers, FileDurabilityTest, ::testing::ValuesIn(writers()), writerName);
INSTANTIATE_TEST_SUITE_P(Writers, TwoCopiesDurabilityTest, ::testing::ValuesIn(writersOwningTheirTemporaries()),
                         writerName);

}  // namespace
