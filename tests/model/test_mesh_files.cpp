/*
 * Checks what mesh files turn into once read, how ribbons and skinned chunks prepare their GPU
 * data, and how damaged files are refused. The fixtures describe a mesh in memory and write it as
 * file bytes; readWhole feeds those to readHeader and then calls loadStep until the mesh is
 * complete. The last two tests go through a ModelEngine instead, where the asset queue and the
 * frame loop drive the same reading. Where a NullContext is made by hand, it is declared before
 * the meshes so that it outlives them.
 */
#include "tests/model/ModelTestSupport.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "ModelFixtures.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXMeshAttachPoint.h"
#include "model/QXMeshBox.h"
#include "model/QXMeshDump.h"
#include "model/QXRibbon.h"
#include "render/null/NullIndexBuffer.h"
#include "render/null/NullVertexBuffer.h"

using namespace model_test;

namespace {

// Reads a whole mesh without the step loader; false when the header is
// refused.
bool readWhole(QXMesh& mesh, const std::string& data, const std::string& url = "m/cube.mesh")
{
    // A refused header leaves its reason in getLoadError, which the damage test reads afterwards.
    if (!mesh.readHeader(bytesOf(data), url, ""))
        return false;
    // The limit makes a mesh that never finishes fail the test instead of hanging it.
    for (int i = 0; i < 1000 && !mesh.isLoaded(); ++i)
        mesh.loadStep();
    return mesh.isLoaded();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so a missing, extra or changed field in the dump fails as well as a
// missing entry.
bool hasLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines) {
        if (line == wanted)
            return true;
    }
    return false;
}

}  // namespace

TEST(MeshFiles, CubeDumpListsKindsFormatsRibbonBoxOrderAndDropsLinks)
{
    NullContext context(8, 8);
    QXMesh mesh;
    ASSERT_TRUE(readWhole(mesh, modelfix::writeMesh(modelfix::cubeMesh())));
    const std::vector<std::string> lines = linesOf(QXMeshDump::describe(mesh));

    EXPECT_TRUE(hasLine(lines, "mesh m/cube.mesh version 262"));
    EXPECT_TRUE(hasLine(lines, "chunk 0 body kind 0 format 1 vertices 24 indices 36 texture body.png"));
    EXPECT_TRUE(hasLine(lines, "chunk 1 plne.shadow kind 1 format 3 vertices 4 indices 6 texture shadow.png"));
    EXPECT_TRUE(hasLine(lines, "ribbon ribb.4 segments 4 bone 0 texture trail.png"));
    EXPECT_TRUE(hasLine(lines, "box bbox.hit bone -1 corners 0,1,3,2,4,7,5,6"));
    EXPECT_TRUE(hasLine(lines, "attach atta.hand bone -1 centre 1,0,1"));
    EXPECT_TRUE(hasLine(lines, "collision coll.floor"));
    EXPECT_TRUE(hasLine(lines, "collision wall.coll"));
    // The link record must leave no trace, so its name is searched for inside each line rather
    // than as a whole line.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("link.y"), std::string::npos) << line;

    // "wall.coll" is drawn and collides; "coll.floor" only collides.
    ASSERT_EQ(mesh.chunks.size(), 3u);
    EXPECT_EQ(mesh.chunks[2]->name, "wall.coll");
    // Its index is 6 although it stands third in chunks: the index is not the position among the
    // drawn chunks, so the two must not be swapped for each other.
    EXPECT_EQ(mesh.chunks[2]->index, 6);
    EXPECT_FLOAT_EQ(mesh.axisBox.maximum.z, 3.0f);
}

TEST(MeshFiles, BoxCornersTakeRecordPointsInTheirOrder)
{
    NullContext context(8, 8);
    QXMesh mesh;
    ASSERT_TRUE(readWhole(mesh, modelfix::writeMesh(modelfix::cubeMesh())));
    ASSERT_EQ(mesh.boxes.size(), 1u);
    const QXMeshBox& box = *mesh.boxes[0];
    const int order[8] = {0, 1, 3, 2, 4, 7, 5, 6};
    for (int corner = 0; corner < 8; ++corner) {
        // Each point takes three floats: corner 2 uses point 3, which starts at positions[9]. The
        // values are compared exactly because they should be copied, not computed.
        const float* p = &box.chunk->positions[3 * static_cast<size_t>(order[corner])];
        EXPECT_EQ(box.box.corner(corner).x, p[0]) << corner;
        EXPECT_EQ(box.box.corner(corner).y, p[1]) << corner;
        EXPECT_EQ(box.box.corner(corner).z, p[2]) << corner;
    }
}

TEST(MeshFiles, RibbonOfFourSegmentsMakesItsStripBuffers)
{
    NullContext context(8, 8);
    QXMesh mesh;
    ASSERT_TRUE(readWhole(mesh, modelfix::writeMesh(modelfix::ribbonMesh()), "m/ribbon.mesh"));
    ASSERT_EQ(mesh.ribbons.size(), 1u);
    QXRibbon& ribbon = *mesh.ribbons[0];
    // 261 is the lowest version accepted; the damage test has 260 refused.
    EXPECT_EQ(mesh.version, 261u);
    EXPECT_FLOAT_EQ(ribbon.endA[2], 0.0f);
    EXPECT_FLOAT_EQ(ribbon.endB[2], 1.0f);

    auto* vertices = static_cast<NullVertexBuffer*>(ribbon.getVertexBuffer());
    auto* indices = static_cast<NullIndexBuffer*>(ribbon.getIndexBuffer());
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    // Four segments with two points each make 8 vertices. Each vertex holds three floats: the
    // fraction along the ribbon, the side (0 or 1) and its own number.
    EXPECT_EQ(vertices->getNumVertices(), 8);
    EXPECT_EQ(vertices->getFloatsPerVertex(), 3);
    // This is a copy, so it can still be compared after releaseGPU has let the buffer go.
    const std::vector<float> v = vertices->getData();
    // The fraction is the segment number over the segment count, so the last pair sits at 3 / 4
    // and not at 1.
    const float along[8] = {0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(v[3 * i], along[i]) << i;
        EXPECT_FLOAT_EQ(v[3 * i + 1], static_cast<float>(i % 2)) << i;
        EXPECT_FLOAT_EQ(v[3 * i + 2], static_cast<float>(i)) << i;
    }
    // Triangle t joins vertices t, t + 1 and t + 2. Eight vertices give six triangles and so 18
    // indices.
    const std::vector<uint16_t> expected = {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5, 4, 5, 6, 5, 6, 7};
    EXPECT_EQ(ribbon.getIndexData(), expected);
    EXPECT_EQ(indices->getNumIndices(), 18);

    // Released buffers are made again from the kept data.
    ribbon.releaseGPU();
    EXPECT_FALSE(ribbon.hasGPU());
    EXPECT_TRUE(ribbon.uploadGPU());
    // The buffer is fetched anew, because the pointer taken before the release no longer stands
    // for the ribbon's buffer.
    EXPECT_EQ(static_cast<NullVertexBuffer*>(ribbon.getVertexBuffer())->getData(), v);
}

TEST(MeshFiles, RibbonSegmentCountsAreKeptWithinTwoAndFortyEight)
{
    // Each pair is the count asked for and the count kept: -5 and 1 rise to 2, 100 falls to 48,
    // and the counts at or just inside the limits stay as they are.
    const int cases[][2] = {{1, 2}, {2, 2}, {3, 3}, {47, 47}, {48, 48}, {100, 48}, {-5, 2}};
    const float ends[6] = {0, 0, 0, 0, 0, 1};
    for (const auto& c : cases) {
        QXRibbon ribbon;
        ribbon.init(ends, "t.png", c[0]);
        EXPECT_EQ(ribbon.segments, c[1]) << c[0];
    }
}

TEST(MeshFiles, SkinnedChunkConvertsBoneSlotsAndWeights)
{
    NullContext context(8, 8);
    QXMesh mesh;
    ASSERT_TRUE(readWhole(mesh, modelfix::writeMesh(modelfix::armMesh()), "m/arm.mesh"));
    ASSERT_EQ(mesh.chunks.size(), 1u);
    QXChunk& arm = *mesh.chunks[0];
    EXPECT_EQ(arm.format, 2);
    ASSERT_TRUE(arm.uploadGPU());
    const std::vector<float>& slots = arm.getBoneIndexFloats();
    const std::vector<float>& weights = arm.getBoneWeightFloats();
    // Vertex 4 (middle ring): slots 0 and 1 of the palette, rows 0 and 3.
    EXPECT_FLOAT_EQ(slots[16], 0.0f);
    EXPECT_FLOAT_EQ(slots[17], 3.0f);
    EXPECT_FLOAT_EQ(slots[18], 0.0f);
    // Weight bytes are divided by 255: 128 and 127 give about 0.502 and 0.498, which add up to 1.
    EXPECT_NEAR(weights[16], 128.0f / 255.0f, 1e-6);
    EXPECT_NEAR(weights[17], 127.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(weights[18], 0.0f);
    // The chunk's palette uses two bones, so a limit of two holds it and a limit of one does not.
    EXPECT_TRUE(arm.paletteFits(2));
    EXPECT_FALSE(arm.paletteFits(1));
}

// Downloaded files are checked whole: each damage below is refused with its
// reason before anything is queued, and nothing reads outside the file.
TEST(MeshFiles, DamagedFilesAreRefusedWithTheirReason)
{
    using modelfix::Mesh;
    // A case changes the mesh description before it is written, so the damage ends up in the
    // file's bytes. The reason is a part of the expected load error.
    struct Case {
        const char* what;
        std::function<void(Mesh&)> damage;
        const char* reason;
    };
    // The seven-point and four-point cases change data and count together, so the file stays
    // readable and only the eight-point rule can refuse it. Index 24 is the first one out of range
    // for 24 vertices. The count 0x40000000 times 12 bytes of position would wrap to 0 in 32 bits
    // and seem to fit, so the size has to be worked out wider or checked before multiplying.
    const Case cases[] = {
        {"box with seven points", [](Mesh& m) { m.chunks[3].positions.resize(21), m.chunks[3].vertexCount = 7; },
         "needs 8 points"},
        {"ribbon with four points", [](Mesh& m) { m.chunks[2].positions.resize(12), m.chunks[2].vertexCount = 4; },
         "needs 8 points"},
        {"attach point without positions", [](Mesh& m) { m.chunks[4].positions.clear(); }, "needs 8 points"},
        {"index past the vertices", [](Mesh& m) { m.chunks[0].indices[5] = 24; }, "index 24 is not below"},
        {"bone slot past the palette",
         [](Mesh& m) {
             // The palette below has two entries, so slots 0 and 1 are valid and 3 is not.
             m.chunks[0].boneIndices.assign(24, modelfix::packBytes(0, 3, 255, 255));
             m.chunks[0].paletteFlag = 1;
             m.chunks[0].palette = {0, 1};
         },
         "bone slot 3 is not below"},
        {"vertex count that overflows", [](Mesh& m) { m.chunks[0].vertexCount = 0x40000000; }, "runs past the end"},
        {"negative index count", [](Mesh& m) { m.chunks[1].indexCount = -6; }, "runs past the end"},
        {"more records than written", [](Mesh& m) { m.chunkCountOverride = 9; }, "runs past the end"},
        {"wrong magic", [](Mesh& m) { m.magic = "MESH_FILF"; }, "not a MESH_FILE"},
        {"old version", [](Mesh& m) { m.version = 260; }, "below 261"},
        {"flag byte set", [](Mesh& m) { m.flag = 1; }, "flag"},
    };
    NullContext context(8, 8);
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps one damage from hiding another.
        Mesh damaged = modelfix::cubeMesh();
        c.damage(damaged);
        QXMesh mesh;
        EXPECT_FALSE(readWhole(mesh, modelfix::writeMesh(damaged))) << c.what;
        EXPECT_NE(mesh.getLoadError().find(c.reason), std::string::npos) << c.what << ": " << mesh.getLoadError();
        // A refusal must come before any chunk is built, leaving no half-read mesh behind.
        EXPECT_TRUE(mesh.chunks.empty()) << c.what;
    }

    // A text length far past the file, and every cut of a sound file.
    const std::string whole = modelfix::writeMesh(modelfix::cubeMesh());
    std::string longName = whole;
    const uint32_t huge = 0x7fffffff;
    // The file starts with a four-byte text length. memcpy writes it without asking for an aligned
    // address.
    std::memcpy(&longName[0], &huge, 4);
    QXMesh refused;
    EXPECT_FALSE(readWhole(refused, longName));
    // Starts with an empty file. A step of seven shifts against four-byte values, so the cuts fall
    // inside them as well as between them.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        QXMesh mesh;
        EXPECT_FALSE(readWhole(mesh, whole.substr(0, cut))) << cut;
    }
}

// A damaged file reaches its waiters as a failure with one console line
// naming the url and the reason; a sound one loads a step at a time.
TEST(MeshFiles, TheAssetQueueReportsARefusedMeshOnce)
{
    ModelEngine engine;
    modelfix::Mesh damaged = modelfix::cubeMesh();
    damaged.chunks[0].indices[0] = 999;
    // The answer is registered before loadFile asks for it.
    engine.net.succeed("m/bad.mesh", modelfix::writeMesh(damaged));
    Counter failures, loads;
    engine.assets.setFailureListener("m/bad.mesh", failures.fn());
    engine.assets.loadFile("m/bad.mesh", loads.fn());

    // Capturing starts only now because the file is fetched and read in the frames that follow.
    // Comparing the whole output proves that the error is printed once and nothing else with it.
    testing::internal::CaptureStdout();
    engine.frames(3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "IO_ERROR: m/bad.mesh (chunk 0 'body': index 999 is not below its 24 vertices)\n");
    EXPECT_EQ(failures.calls, 1);
    EXPECT_EQ(loads.calls, 0);
    // The refused mesh must not stay in the queue's table, where a later caller would take it for
    // a loaded one.
    EXPECT_EQ(engine.assets.getMesh("m/bad.mesh"), nullptr);
}

// The asset queue may drop a file's bytes while its mesh is still being
// read a record a frame: the mesh holds them until it is done.
TEST(MeshFiles, RemovingTheResourceWhileLoadingKeepsTheBytesForTheMesh)
{
    ModelEngine engine;
    engine.net.succeed("m/cube.mesh", modelfix::writeMesh(modelfix::cubeMesh()));
    // Dropped as soon as the header is read, before the first record.
    struct Dropper {
        QXAssets* assets;
        QXMesh* mesh = nullptr;
        void on(void*)
        {
            mesh = dynamic_cast<QXMesh*>(assets->getMesh("m/cube.mesh"));
            // A holder keeps it, and the queue never frees what it removed.
            if (mesh)
                mesh->retain();
            // isLoaded is still false here, which shows that the listener runs with records left
            // to read. Without that the test would prove nothing about the bytes.
            if (mesh && !mesh->isLoaded())
                assets->removeResource("m/cube.mesh");
        }
    } dropper{&engine.assets};
    engine.assets.loadFile("m/cube.mesh", QXFunction::fromMethod(&dropper, &Dropper::on));
    ASSERT_TRUE(engine.pumpUntil([&] { return dropper.mesh != nullptr; }));
    QXMesh* mesh = dropper.mesh;
    // The queue has forgotten both mesh and bytes, so from here on only the mesh itself can keep
    // the data it reads.
    EXPECT_EQ(engine.assets.getMesh("m/cube.mesh"), nullptr);
    EXPECT_EQ(engine.assets.getByteArray("m/cube.mesh"), nullptr);
    // The frames go on stepping a mesh the queue no longer knows.
    ASSERT_TRUE(engine.pumpUntil([&] { return mesh->isLoaded(); }));
    EXPECT_EQ(mesh->chunks.size(), 3u);
    EXPECT_EQ(mesh->ribbons.size(), 1u);
    EXPECT_EQ(mesh->attachPoints.count("atta.hand"), 1u);
    // Removed, it is no longer the queue's: the holder that took it frees it.
    mesh->release();
    // The engine's destructor deletes just what is left in the asset tables, so this mesh has to
    // be deleted here and is not deleted twice.
    EXPECT_FALSE(mesh->isOwnedByEngine());
    delete mesh;
}
