// Meshes written as OBJ text with an MTL library: the exact lines of small
// hand-built meshes, texts past the old fixed buffer sizes, refusals that
// write nothing, and the fixture cube against its golden files, read back by
// a small OBJ reader of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "platform/win32/Win32Platform.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "world/QXMeshExport.h"
#include "world/WorldModule.h"

namespace {

// A loaded mesh built in memory.
struct HandMesh {
    // Sets the two things the export asks of a mesh, the loaded flag and the exact magic, so a
    // test that wants a refusal only has to spoil one of them.
    HandMesh()
    {
        mesh.loaded = true;
        mesh.magic = "MESH_FILE";
    }
    // The store owns each chunk and the mesh only points to it. Because the chunks sit behind
    // unique_ptr, the returned reference stays valid when later calls make the store grow.
    QXChunk& add(const std::string& name, const std::string& texture)
    {
        store.push_back(std::make_unique<QXChunk>());
        QXChunk& chunk = *store.back();
        chunk.name = name;
        chunk.texture = texture;
        mesh.chunks.push_back(&chunk);
        return chunk;
    }
    QXMesh mesh;
    std::vector<std::unique_ptr<QXChunk>> store;
};

// Two triangles over four vertices.
void quad(QXChunk& chunk, float x0)
{
    // The first vertex has unlike y and z, and its uv is off the corners, so a swapped axis, a
    // lost sign or an unflipped v shows in the output: (1, 2, 3) must come out as 1 3 -2, and uv
    // (0.25, 0.25) as 0.25 0.75.
    chunk.positions = {x0, 2, 3, x0 + 1, 0, 0, x0 + 1, 1, 0, x0, 1, 0};
    chunk.uv = {0.25f, 0.25f, 1, 0, 1, 1, 0, 1};
    chunk.indices = {0, 1, 2, 0, 2, 3};
}

// Ends every line with CRLF, the last one too, so an empty string in the list stands for a blank
// line.
std::string lines(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& line : list)
        text += line + "\r\n";
    return text;
}

// OBJ numbers vertices through the whole file, so the second chunk's index 0 becomes 5 after the
// four vertices of the first. A chunk without a texture gets a group but no usemtl line and no
// material.
TEST(MeshExport, TwoChunksGiveTheExactLinesNumberingOnAcrossChunks)
{
    HandMesh hand;
    quad(hand.add("body", "body.png"), 1.0f);
    quad(hand.add("plain", ""), 5.0f);
    std::string obj, mtl;
    ASSERT_TRUE(QXMeshExport::writeMeshTxt(hand.mesh, "hero.mtl", obj, mtl));
    // Each position (x, y, z) is written as x, z, -y, which is why a y of 0 prints as -0.000000.
    // The v of each uv is written as 1 - v, so (1, 0) becomes 1 1.
    EXPECT_EQ(obj, lines({"# ver1.6 num: 2",
                          "mtllib hero.mtl",
                          "",
                          "usemtl body",
                          "g body",
                          "v 1.000000 3.000000 -2.000000",
                          "v 2.000000 0.000000 -0.000000",
                          "v 2.000000 0.000000 -1.000000",
                          "v 1.000000 0.000000 -1.000000",
                          "vt 0.250000 0.750000",
                          "vt 1.000000 1.000000",
                          "vt 1.000000 0.000000",
                          "vt 0.000000 0.000000",
                          "f 1/1 2/2 3/3",
                          "f 1/1 3/3 4/4",
                          "",
                          "g plain",
                          "v 5.000000 3.000000 -2.000000",
                          "v 6.000000 0.000000 -0.000000",
                          "v 6.000000 0.000000 -1.000000",
                          "v 5.000000 0.000000 -1.000000",
                          "vt 0.250000 0.750000",
                          "vt 1.000000 1.000000",
                          "vt 1.000000 0.000000",
                          "vt 0.000000 0.000000",
                          "f 5/5 6/6 7/7",
                          "f 5/5 7/7 8/8",
                          ""}));
    // The material is named after the texture without its extension, while map_Kd keeps the full
    // name. The untextured chunk adds nothing here.
    EXPECT_EQ(mtl, lines({"newmtl body", "Ka 1 1 1", "Kd 1 1 1", "d 1", "Ns 0", "illum 1", "map_Kd body.png", ""}));
}

TEST(MeshExport, TextsGrowPastTheOldFixedSizesAndHighIndicesStayUnsigned)
{
    HandMesh hand;
    QXChunk& big = hand.add("big", "big.dds");
    // Each vertex gives a 31-byte v line and a 22-byte vt line, so this chunk alone makes about
    // 3.4 MB of OBJ text.
    big.positions.assign(65536 * 3, 0.5f);
    big.uv.assign(65536 * 2, 0.5f);
    // 65535 is the highest 16-bit index. Read as signed it would be -1 and come out as 0 after
    // adding one, instead of 65536.
    big.indices = {0, 1, 65535};
    // Texture names enough for more than 100,000 bytes of materials.
    for (int i = 0; i < 1200; ++i) {
        // The texture names all differ, so each part needs its own material block. The shortest
        // block is 94 bytes, and 1200 of them come to at least 112,800.
        QXChunk& part = hand.add("p" + std::to_string(i), "textures/part_" + std::to_string(i) + ".png");
        part.positions = {0, 0, 0};
        part.uv = {0, 0};
    }
    std::string obj, mtl;
    ASSERT_TRUE(QXMeshExport::writeMeshTxt(hand.mesh, "big.mtl", obj, mtl));
    EXPECT_GT(obj.size(), 1000000u);
    EXPECT_GT(mtl.size(), 100000u);
    // The line breaks on both sides make this match a whole line. The big chunk comes first, so
    // its numbers are just the indices plus one.
    EXPECT_NE(obj.find("\r\nf 1/1 2/2 65536/65536\r\n"), std::string::npos);
    // This part has one vertex and no indices, yet its material, group and vertex lines must still
    // be written.
    EXPECT_NE(obj.find("\r\nusemtl textures/part_1199\r\ng p1199\r\nv 0.000000 0.000000 -0.000000\r\n"),
              std::string::npos)
        << "the last chunk is complete";
    const std::string tail = "illum 1\r\nmap_Kd textures/part_1199.png\r\n\r\n";
    EXPECT_EQ(mtl.substr(mtl.size() - tail.size()), tail);
}

TEST(MeshExport, NotLoadedOrNotAMeshFileWritesNothing)
{
    TempFolder folder;
    struct Case {
        bool loaded;
        const char* magic;
        const char* what;
    };
    // Each case breaks one condition and keeps the other, so neither check can stand in for the
    // other. The second magic differs only in its last character.
    for (const Case& c : {Case{false, "MESH_FILE", "not loaded"}, Case{true, "MESH_FILX", "another magic"}}) {
        HandMesh hand;
        hand.mesh.loaded = c.loaded;
        hand.mesh.magic = c.magic;
        quad(hand.add("body", "body.png"), 0.0f);
        // Filled beforehand, so the empty strings below show that a refusal clears what the caller
        // passed in.
        std::string obj = "old", mtl = "old";
        EXPECT_FALSE(QXMeshExport::writeMeshTxt(hand.mesh, "x.mtl", obj, mtl)) << c.what;
        EXPECT_EQ(obj, "") << c.what;
        EXPECT_EQ(mtl, "") << c.what;

        const std::string path = folder.file("out.obj");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(QXMeshExport::saveMeshTxt(path.c_str(), &hand.mesh)) << c.what;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(readFile(path), "") << c.what;
        EXPECT_FALSE(std::ifstream(folder.file("out.mtl")).good()) << c.what << ": no material file either";
    }
    // Nothing is wrong with this mesh, so its refusal below can only come from the path, whose
    // folders do not exist.
    HandMesh sound;
    quad(sound.add("body", "body.png"), 0.0f);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(QXMeshExport::saveMeshTxt(folder.file("null.obj").c_str(), nullptr));
    EXPECT_FALSE(QXMeshExport::saveMeshTxt(folder.file("missing/dir/x.obj").c_str(), &sound.mesh));
    // Both refusals print into the same capture, one line each, hence two line breaks.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;
}

// Texts past their bounds (a mesh's floats at their widest take 47
// characters each) are refused whole: the texts are left empty, and a save
// writes nothing, keeps an earlier export of the path and says so in one
// line.
TEST(MeshExport, TextsPastTheirBoundsAreRefusedWhole)
{
    TempFolder folder;
    struct Case {
        const char* what;
        // Lengths in characters, from which the chunk's name and texture are built.
        std::size_t name, texture;
        bool saved;
    };
    // A texture's name goes into the MTL twice, in newmtl and in map_Kd, so half the bound each
    // time plus the keywords passes it, while the OBJ holds the name only once. In the second case
    // the group name alone is one byte over the OBJ bound.
    for (const Case& c : {Case{"materials", 1, QXMeshExport::kMaxMtlBytes / 2, true},
                          Case{"groups", QXMeshExport::kMaxObjBytes + 1, 1, false}}) {
        HandMesh hand;
        quad(hand.add(std::string(c.name, 'g'), std::string(c.texture, 't') + ".png"), 0.0f);
        // A small chunk after the oversized one: its text must not turn up in the output on its
        // own.
        quad(hand.add("second", "second.png"), 0.0f);
        std::string obj = "old", mtl = "old";
        EXPECT_FALSE(QXMeshExport::writeMeshTxt(hand.mesh, "out.mtl", obj, mtl)) << c.what;
        EXPECT_TRUE(obj.empty() && mtl.empty()) << c.what;
        if (!c.saved)
            continue;  // the same refusal, saved for the smaller texts only

        const std::string path = folder.file("out.obj");
        // Stands for an earlier export. It survives only if the sizes are checked before the file
        // is opened for writing.
        ASSERT_TRUE(writeFile(path, std::string("earlier")));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(QXMeshExport::saveMeshTxt(path.c_str(), &hand.mesh)) << c.what;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find("passes"), std::string::npos) << printed;
        EXPECT_EQ(readFile(path), "earlier") << c.what;
        EXPECT_FALSE(std::ifstream(folder.file("out.mtl")).good()) << c.what;
    }
}

// Runs in another working folder for its lifetime.
struct WorkingFolder {
    // The working folder belongs to the whole process, so the old one is noted before the change
    // and restored at the end. The checks are EXPECT because ASSERT returns from the function,
    // which a constructor or destructor does not allow.
    explicit WorkingFolder(const std::string& path)
    {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer))
            old = buffer;
        EXPECT_EQ(::chdir(path.c_str()), 0) << path;
    }
    ~WorkingFolder()
    {
        // Empty when getcwd failed, and then there is nothing to go back to.
        if (!old.empty()) {
            EXPECT_EQ(::chdir(old.c_str()), 0);
        }
    }
    std::string old;
};

// The "mtllib" line names the material file written beside the OBJ, with or
// without a folder or an extension in the path, so that outside tools find
// the materials.
TEST(MeshExport, PathsWithoutExtensionOrWithDottedFoldersKeepTheMaterialBeside)
{
    TempFolder folder;
    HandMesh hand;
    quad(hand.add("body", "body"), 0.0f);
    // Written for the sake of its folder: the saves into v1.2 need it to exist, as a save into a
    // missing folder is refused.
    ASSERT_TRUE(writeFile(folder.file("v1.2/placeholder"), std::string()));
    // Declared after the temporary folder and so destroyed before it: the process has left the
    // folder by the time that object goes.
    WorkingFolder inFolder(folder.path());
    struct Case {
        std::string path, mtlPath, mtllib;
    };
    // In v1.2/hero the only dot belongs to the folder, so cutting the path at its last dot would
    // give v1.mtl. The mtllib name never carries the folder, since it is looked up beside the OBJ.
    // The last three paths are relative and resolve in the working folder set above.
    for (const Case& c : {Case{folder.file("plain"), folder.file("plain.mtl"), "plain.mtl"},
                          Case{folder.file("v1.2/hero"), folder.file("v1.2/hero.mtl"), "hero.mtl"},
                          Case{"hero.obj", "hero.mtl", "hero.mtl"}, Case{"bare", "bare.mtl", "bare.mtl"},
                          Case{"v1.2/knight.obj", "v1.2/knight.mtl", "knight.mtl"}}) {
        ASSERT_TRUE(QXMeshExport::saveMeshTxt(c.path.c_str(), &hand.mesh)) << c.path;
        EXPECT_NE(readFile(c.path).find("mtllib " + c.mtllib + "\r\n\r\nusemtl body\r\n"), std::string::npos) << c.path;
        // 13 is the length of the expected line: 11 characters and the CRLF.
        EXPECT_EQ(readFile(c.mtlPath).substr(0, 13), "newmtl body\r\n") << c.mtlPath;
    }
}

// A minimal OBJ reader, written from the format's description: enough to
// tell whether an outside tool can take the file.
struct ObjModel {
    int positions = 0;
    int texcoords = 0;
    std::vector<std::string> groups;
    std::vector<std::string> usedMaterials;
    std::string library;
    // One entry for each problem, led by its line number in the text.
    std::vector<std::string> faults;
    int faces = 0;
};

// Reads on after a bad statement and collects the faults, so one run shows them all. Indices are
// checked against the vertices read so far, so a face ahead of its vertices is a fault.
ObjModel readObj(const std::string& text)
{
    ObjModel model;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes only the line feed, so the carriage return would otherwise stick to the
        // last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        auto fault = [&](const std::string& what) { model.faults.push_back(std::to_string(number) + ": " + what); };
        if (kind.empty() || kind[0] == '#')
            continue;
        if (kind == "v" || kind == "vt") {
            const int want = kind == "v" ? 3 : 2;
            int got = 0;
            double value;
            while (words >> value)
                ++got;
            // The loop stops at the first thing that is not a number. Without the eof test, "v 1 2
            // 3 x" would pass with its three values.
            if (got != want || !words.eof())
                fault("bad " + kind);
            (kind == "v" ? model.positions : model.texcoords)++;
        } else if (kind == "f") {
            int corners = 0;
            std::string corner;
            while (words >> corner) {
                ++corners;
                // Without a slash this is npos, and substr then takes the whole corner as the
                // position. Text that is no number makes stoi throw, which fails the test.
                const size_t slash = corner.find('/');
                const int v = std::stoi(corner.substr(0, slash));
                if (v < 1 || v > model.positions)
                    fault("position out of range");
                if (slash != std::string::npos) {
                    const int t = std::stoi(corner.substr(slash + 1));
                    if (t < 1 || t > model.texcoords)
                        fault("texture coordinate out of range");
                }
            }
            if (corners < 3)
                fault("face with fewer than three corners");
            ++model.faces;
        } else if (kind == "g") {
            std::string name;
            words >> name;
            model.groups.push_back(name);
        } else if (kind == "usemtl") {
            std::string name;
            words >> name;
            model.usedMaterials.push_back(name);
        } else if (kind == "mtllib") {
            words >> model.library;
        } else {
            // Any other keyword is a fault, so the export is held to the statements handled above.
            fault("unknown statement " + kind);
        }
    }
    return model;
}

class MeshExportFixture : public ::testing::Test {
protected:
    MeshExportFixture()
    {
        registerWorldModule(testModules());
        // The reply is set up here, before loadCube asks for the path.
        engine.net.succeed("m/cube.mesh", modelfix::writeMesh(modelfix::cubeMesh()));
    }
    QXMesh* loadCube()
    {
        QXMesh* found = nullptr;
        engine.assets.loadFile("m/cube.mesh", arrived.fn());
        // The mesh can be found before its data is in, so the wait also looks at its loaded flag.
        engine.pumpUntil([&] {
            found = dynamic_cast<QXMesh*>(engine.assets.getMesh("m/cube.mesh"));
            return found && found->loaded;
        });
        return found;
    }
    model_test::ModelEngine engine;
    model_test::Counter arrived;
};

TEST_F(MeshExportFixture, FixtureCubeMatchesItsGoldenFilesAndReadsBack)
{
    QXMesh* cube = loadCube();
    ASSERT_NE(cube, nullptr);
    ASSERT_TRUE(cube->loaded);
    TempFolder folder;
    const std::string path = folder.file("cube.obj");
    ASSERT_TRUE(QXMeshExport::saveMeshTxt(path.c_str(), cube));
    const std::string obj = readFile(path);
    const std::string mtl = readFile(folder.file("cube.mtl"));
    const std::string golden = std::string(QX_TEST_DATA_DIR) + "/golden/";
    EXPECT_EQ(obj, readFile(golden + "cube.obj"));
    EXPECT_EQ(mtl, readFile(golden + "cube.mtl"));

    const ObjModel model = readObj(obj);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(model.faults.empty()) << model.faults.front();
    EXPECT_EQ(model.library, "cube.mtl");
    EXPECT_EQ(model.groups.size(), cube->chunks.size());
    // Faces use one number for both position and texture coordinate, so the two counts must agree.
    EXPECT_EQ(model.positions, model.texcoords);
    int vertices = 0, triangles = 0;
    for (const QXChunk* chunk : cube->chunks) {
        vertices += static_cast<int>(chunk->positions.size() / 3);
        triangles += static_cast<int>(chunk->indices.size() / 3);
    }
    EXPECT_EQ(model.positions, vertices);
    EXPECT_EQ(model.faces, triangles);
    // Every material used is defined in the library.
    std::set<std::string> defined;
    std::istringstream in(mtl);
    std::string line;
    // The lines still end in a carriage return, so 8 is the 7 of "newmtl " plus one: "newmtl
    // body\r" has 12 characters and leaves the 4 of "body".
    while (std::getline(in, line))
        if (line.rfind("newmtl ", 0) == 0)
            defined.insert(line.substr(7, line.size() - 8));
    // With no material used, the loop below would check nothing and still pass.
    ASSERT_FALSE(model.usedMaterials.empty());
    for (const std::string& used : model.usedMaterials)
        EXPECT_EQ(defined.count(used), 1u) << used;
}

TEST_F(MeshExportFixture, ThePlatformOperationReachesTheExportThroughTheModules)
{
    QXMesh* cube = loadCube();
    ASSERT_NE(cube, nullptr);
    TempFolder folder;
    const std::string path = folder.file("via.obj");
    Win32Platform platform;
    testing::internal::CaptureStdout();
    // The platform has no export of its own: before useModules it returns false and prints
    // something.
    EXPECT_FALSE(platform.saveMeshTxt(path.c_str(), cube)) << "no modules: no export";
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(readFile(path), "");

    platform.useModules(&testModules());
    ASSERT_TRUE(platform.saveMeshTxt(path.c_str(), cube));
    const std::string golden = std::string(QX_TEST_DATA_DIR) + "/golden/";
    const std::string obj = readFile(path);
    // The first blank line ends the header, which names the library after the saved file.
    // Everything from there on must equal the golden text, and the header is checked by itself.
    const std::string want = readFile(golden + "cube.obj");
    // The same text apart from the library's name.
    EXPECT_EQ(obj.substr(obj.find("\r\n\r\n")), want.substr(want.find("\r\n\r\n")));
    EXPECT_EQ(obj.substr(0, obj.find("\r\n\r\n")), "# ver1.6 num: 3\r\nmtllib via.mtl");
    EXPECT_EQ(readFile(folder.file("via.mtl")), readFile(golden + "cube.mtl"));
    platform.useModules(nullptr);
}

}  // namespace
