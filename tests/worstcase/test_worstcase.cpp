// The worst-case file sweep: for every file kind the engine reads, the file
// its bounds still allow (or a header claiming past them) is made here by
// code, loaded through the engine's own reader, and checked to end as a
// success or a failed load whose peak of live bytes stays within its kind's
// total budget (WorstCaseSweep.h), and whose peak and time grow at most
// linearly with its size (each kind at two sizes, four times apart).
// QX_WORSTCASE_SCALE multiplies the sizes (the long form,
// tools/worstcase.sh).
#include <gtest/gtest.h>

#include <malloc.h>
#include <zlib.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ModelFixtureWriter.h"
#include "WorstCaseFiles.h"
#include "WorstCaseSweep.h"
#include "assets/PackRecordReader.h"
#include "assets/PackWriter.h"
#include "assets/QXPackFile.h"
#include "core/EngineModules.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXDisposePool.h"
#include "core/QXXMLTree.h"
#include "dsound/DSoundShim.h"
#include "effects/EffectsModule.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "model/QXMesh.h"
#include "model/QXSkeleton.h"
#include "particles/QXParticleSystemRender.h"
#include "platform/sound/Mp3BufferDecoder.h"
#include "render/QXATFHeader.h"
#include "render/QXBitmapData.h"
#include "render/QXRichTextLink.h"
#include "render/QXTextRasterizer.h"
#include "render/null/NullContext.h"
#include "server/db/DBJson.h"
#include "server/world/AOIMap.h"
#include "server/world/MapFile.h"
#include "shim/d3d9/src/gl/ImageCodec.h"
#include "tests/assets/AssetsTestSupport.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/world/StoryTestSupport.h"
#include "ui/QXComponent.h"
#include "world/QXAStar.h"
#include "world/QXMap.h"
#include "world/QXScene.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainObj.h"
#include "world/QXWater.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryFile.h"
#include "world/story/QXStoryNode.h"

namespace {

using worstcase::blackPng;
using worstcase::deflatedZeros;
using worstcase::pngChunk;
using worstcase::put32be;
using worstcase::put32le;
using worstcase::repeat;
using worstcase::silentMp3;

using worstcase::Input;
using worstcase::once;
using worstcase::onceInput;
using worstcase::Outcome;
using worstcase::scale;
using worstcase::sweep;

bool loadXml(const std::string& text)
{
    QXXMLTree tree;
    tree.loadText(text);
    return tree.node() != nullptr;
}

// --- binary writers -------------------------------------------------------

// A PNG claiming width x height RGBA, with a deflate stream of the given
// number of zero bytes (what a row filter of 0 and black pixels make).
std::string png(uint32_t width, uint32_t height, std::size_t zeros)
{
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    pngChunk(s, "IHDR", ihdr);
    const std::vector<Bytef> raw(zeros, 0);
    uLongf packed = compressBound(uLong(raw.size()));
    std::string idat(packed, '\0');
    compress2(reinterpret_cast<Bytef*>(&idat[0]), &packed, raw.data(), uLong(raw.size()), 9);
    idat.resize(packed);
    pngChunk(s, "IDAT", idat);
    pngChunk(s, "IEND", "");
    return s;
}

std::string jpeg(uint16_t width, uint16_t height)
{
    std::string s("\xFF\xD8", 2);
    // A baseline frame of three components claiming the size.
    s += std::string("\xFF\xC0\x00\x11\x08", 5);
    s += static_cast<char>(height >> 8);
    s += static_cast<char>(height & 0xFF);
    s += static_cast<char>(width >> 8);
    s += static_cast<char>(width & 0xFF);
    s += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    s += std::string("\xFF\xD9", 2);
    return s;
}

// A grey picture of side x side (a gentle gradient, so that every scan has
// data) written by libjpeg: progressive with the given scan script when
// scans is not empty, arithmetic-coded when asked.
std::string encodedJpeg(int side, const std::vector<jpeg_scan_info>& scans, bool arithmetic)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(side);
    cinfo.image_height = static_cast<JDIMENSION>(side);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(side));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < side; ++x)
            row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>((x + cinfo.next_scanline) / 8);
        JSAMPROW at = row.data();
        jpeg_write_scanlines(&cinfo, &at, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string file(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return file;
}

// The most scans a grey picture can be cut into without refinement: its DC
// coefficients, then each of the 63 others alone. splitDc adds one more, a
// DC refinement.
std::vector<jpeg_scan_info> scanPerCoefficient(bool splitDc)
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, splitDc ? 1 : 0});
    for (int k = 1; k < 64; ++k)
        scans.push_back({1, {0, 0, 0, 0}, k, k, 0, 0});
    if (splitDc)
        scans.push_back({1, {0, 0, 0, 0}, 0, 0, 1, 0});
    return scans;
}

// A progressive frame claiming side x side of one component, a trivial DC
// table, then `scans` start-of-scan markers with no data between them.
std::string emptyScansJpeg(uint16_t side, std::size_t scans)
{
    std::string s("\xFF\xD8", 2);
    s += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    s += std::string("\xFF\xC2\x00\x0B\x08", 5);
    s += static_cast<char>(side >> 8);
    s += static_cast<char>(side & 0xFF);
    s += static_cast<char>(side >> 8);
    s += static_cast<char>(side & 0xFF);
    s += std::string("\x01\x01\x11\x00", 4);
    // DC table 0: one code of one bit, for category 0.
    s += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    const std::string sos("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    for (std::size_t i = 0; i < scans; ++i)
        s += sos;
    return s + std::string("\xFF\xD9", 2);
}

// An arithmetic-coded progressive frame claiming side x side of one
// component, padded by a comment to the bytes that would allow that size,
// with one scan and no coded data.
std::string emptyArithmeticJpeg(uint16_t side, std::size_t padding)
{
    std::string s("\xFF\xD8", 2);
    s += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    s += "\xFF\xFE";
    s += static_cast<char>((padding + 2) >> 8);
    s += static_cast<char>((padding + 2) & 0xFF);
    s += std::string(padding, 'c');
    s += std::string("\xFF\xCA\x00\x0B\x08", 5);
    s += static_cast<char>(side >> 8);
    s += static_cast<char>(side & 0xFF);
    s += static_cast<char>(side >> 8);
    s += static_cast<char>(side & 0xFF);
    s += std::string("\x01\x01\x11\x00", 4);
    s += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    return s + std::string("\xFF\xD9", 2);
}

std::string dds(uint32_t width, uint32_t height, const char* fourcc, std::size_t dataBytes)
{
    std::string s("DDS ", 4);
    put32le(s, 124);
    put32le(s, 0x1 | 0x2 | 0x4 | 0x1000);
    put32le(s, height);
    put32le(s, width);
    put32le(s, 0);
    put32le(s, 0);
    put32le(s, 1);
    for (int i = 0; i < 11; ++i)
        put32le(s, 0);
    put32le(s, 32);
    put32le(s, 0x4);
    s += std::string(fourcc, 4);
    for (int i = 0; i < 5; ++i)
        put32le(s, 0);
    put32le(s, 0x1000);
    for (int i = 0; i < 4; ++i)
        put32le(s, 0);
    s.append(dataBytes, '\0');
    return s;
}

bool decodes(const std::string& file)
{
    d3d9gl::DecodedImage image;
    return d3d9gl::decodeImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &image);
}

bool probes(const std::string& file)
{
    D3DXIMAGE_INFO info{};
    return d3d9gl::probeImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &info);
}

std::shared_ptr<QXByteArray> bytesOf(const std::string& data)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), bytes->data());
    return bytes;
}

bool loadMesh(const std::string& file)
{
    NullContext context(8, 8);
    QXMesh mesh;
    if (!mesh.readHeader(bytesOf(file), "w/worst.mesh", ""))
        return false;
    for (std::size_t step = 0; step <= file.size() && !mesh.isLoaded(); ++step)
        mesh.loadStep();
    return mesh.isLoaded();
}

bool loadSkeleton(const std::string& file)
{
    QXSkeleton skeleton;
    if (!skeleton.readHeader(bytesOf(file), "w/worst.skeleton", ""))
        return false;
    for (std::size_t step = 0; step <= file.size() && !skeleton.isLoaded(); ++step)
        skeleton.loadStep();
    return skeleton.isLoaded();
}

bool loadScene(const std::string& text)
{
    static int serial = 0;
    const std::string url = "worst/s" + std::to_string(++serial) + "/scene.xml";
    QXXMLTree document;
    document.loadText(text);
    bool hasTerrain = false;
    {
        std::unique_ptr<QXScene> scene(QXScene::createObj());
        scene->setResUrl(url);
        scene->loadXML(&document);
        hasTerrain = scene->getTerrain() != nullptr;
    }
    QXTerrain::releaseTerrain(url);
    return hasTerrain;
}

std::string terrainScene(int col, int row, int tile)
{
    return "<scene><terrain col=\"" + std::to_string(col) + "\" row=\"" + std::to_string(row) + "\" tile=\"" +
           std::to_string(tile) + "\" tileSize=\"32\" exportSize=\"1\"><texture>g.png</texture></terrain></scene>";
}

}  // namespace

TEST(WorstCaseFiles, XmlDocuments)
{
    sweep(
        "xml wide", 20000, [](std::size_t n) { return "<r>" + repeat("<e a=\"1\" b=\"x\"/>", n) + "</r>"; }, loadXml);
    // The most elements a byte can make: a node of every four bytes (16 MiB
    // of them took 594 MB).
    sweep(
        "xml empty elements", 1 << 18, [](std::size_t n) { return "<r>" + repeat("<a/>", n / 4) + "</r>"; }, loadXml);
    sweep(
        "xml attributes", 20000,
        [](std::size_t n) {
            std::string s = "<r";
            for (std::size_t i = 0; i < n; ++i)
                s += " a" + std::to_string(i) + "=\"v\"";
            return s + "/>";
        },
        loadXml);
    // Names out of order, and one given twice, still read as the last given.
    QXXMLTree shuffled;
    shuffled.loadText("<r c=\"1\" a=\"2\" b=\"3\" c=\"4\" a=\"5\"/>");
    ASSERT_NE(shuffled.node(), nullptr);
    EXPECT_EQ(shuffled.saveText().find("<r a=\"5\" b=\"3\" c=\"4\""), 0u) << shuffled.saveText();
    sweep(
        "xml long text", 1 << 18, [](std::size_t n) { return "<r>" + std::string(n, 'x') + "</r>"; }, loadXml);
    sweep(
        "xml deep (past the limit)", 20000, [](std::size_t n) { return repeat("<a>", n) + repeat("</a>", n); },
        loadXml);
    sweep(
        "xml entities", 1 << 16, [](std::size_t n) { return "<r v=\"" + repeat("&amp;", n) + "\"/>"; }, loadXml);
}

TEST(WorstCaseFiles, Configs)
{
    const auto load = [](const std::string& text) {
        QXConfigFile file;
        return file.parseText(text, "worst.txt");
    };
    sweep(
        "config sections", 5000,
        [](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i)
                s += "[s" + std::to_string(i) + "]\r\nk=1\r\nm=2\r\n; note\r\n";
            return s;
        },
        load);
    sweep(
        "config keys", 20000,
        [](std::size_t n) {
            std::string s = "[s]\r\n";
            for (std::size_t i = 0; i < n; ++i)
                s += "k" + std::to_string(i) + "=v\r\n";
            return s;
        },
        load);
    sweep(
        "config repeated key", 20000, [](std::size_t n) { return "[s]\r\n" + repeat("k=v\r\n", n); }, load);
    sweep(
        "config long line", 1 << 18, [](std::size_t n) { return "[s]\r\nk=" + std::string(n, 'v') + "\r\n"; }, load);
}

TEST(WorstCaseFiles, JsonDocuments)
{
    const auto load = [](const std::string& text) { return parsePlainJsonDocument(text).document != nullptr; };
    sweep(
        "json keys", 20000,
        [](std::size_t n) {
            std::string s = "{";
            for (std::size_t i = 0; i < n; ++i)
                s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[1,\"x\",{}]";
            return s + "}";
        },
        load);
    sweep(
        "json repeated key", 20000, [](std::size_t n) { return "{\"k\":1" + repeat(",\"k\":1", n) + "}"; }, load);
    sweep(
        "json deep (past the limit)", 20000,
        [](std::size_t n) { return "{\"k\":" + repeat("[", n) + repeat("]", n) + "}"; }, load);
    sweep(
        "json long string", 1 << 18, [](std::size_t n) { return "{\"k\":\"" + repeat("\\u00e9", n / 6) + "\"}"; },
        load);
}

TEST(WorstCaseFiles, MeshAndSkeletonFiles)
{
    sweep(
        "mesh chunks", 1000,
        [](std::size_t n) {
            modelfix::Mesh mesh;
            for (std::size_t i = 0; i < n; ++i) {
                modelfix::MeshChunk c;
                c.name = "c" + std::to_string(i);
                c.vertexCount = 3;
                c.indexCount = 3;
                c.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
                c.indices = {0, 1, 2};
                mesh.chunks.push_back(c);
            }
            return modelfix::writeMesh(mesh);
        },
        loadMesh);
    // Every ribbon at its most segments from eight points.
    sweep(
        "mesh ribbons", 500,
        [](std::size_t n) {
            modelfix::Mesh mesh;
            for (std::size_t i = 0; i < n; ++i) {
                modelfix::MeshChunk c;
                c.name = "ribb.99999999999";
                c.vertexCount = 8;
                c.positions.assign(24, 1.0f);
                mesh.chunks.push_back(c);
            }
            return modelfix::writeMesh(mesh);
        },
        loadMesh);
    sweep(
        "mesh one chunk", 1 << 15,
        [](std::size_t n) {
            modelfix::Mesh mesh;
            modelfix::MeshChunk c;
            c.name = "body";
            c.vertexCount = static_cast<int32_t>(n);
            c.indexCount = static_cast<int32_t>(n);
            c.positions.assign(3 * n, 0.5f);
            c.normals.assign(3 * n, 0.0f);
            c.uv.assign(2 * n, 0.0f);
            c.indices.assign(n, 0);
            mesh.chunks.push_back(c);
            return modelfix::writeMesh(mesh);
        },
        loadMesh);
    // Counts that claim what the file does not hold.
    modelfix::Mesh liar;
    liar.chunkCountOverride = INT32_MAX;
    modelfix::MeshChunk big;
    big.name = "body";
    big.vertexCount = INT32_MAX;
    big.indexCount = INT32_MAX;
    big.positions = {0, 0, 0};
    liar.chunks.push_back(big);
    EXPECT_FALSE(once("mesh claiming 2^31 of all", modelfix::writeMesh(liar), loadMesh).loaded);

    sweep(
        "skeleton bones", 1000,
        [](std::size_t n) {
            modelfix::Skeleton skeleton;
            for (std::size_t i = 0; i < n; ++i) {
                modelfix::Bone bone;
                bone.name = "b" + std::to_string(i);
                bone.parent = i ? "b" + std::to_string(i - 1) : "";
                bone.frameCount = 4;
                bone.hasTransforms = true;
                bone.transformKind = 1;
                bone.positions.assign(12, 0.0f);
                bone.rotations.assign(16, 0.0f);
                skeleton.bones.push_back(bone);
            }
            return modelfix::writeSkeleton(skeleton);
        },
        loadSkeleton);
    sweep(
        "skeleton vertex frames", 1 << 12,
        [](std::size_t n) {
            modelfix::Skeleton skeleton;
            modelfix::Bone bone;
            bone.name = "b";
            bone.frameCount = 4;
            bone.pointCount = static_cast<int32_t>(n);
            bone.vertexFrames.assign(12 * n, 0.0f);
            skeleton.bones.push_back(bone);
            return modelfix::writeSkeleton(skeleton);
        },
        loadSkeleton);
    modelfix::Skeleton claims;
    claims.boneCountOverride = INT32_MAX;
    modelfix::Bone bone;
    bone.name = "b";
    bone.frameCount = INT32_MAX;
    bone.pointCount = INT32_MAX;
    claims.bones.push_back(bone);
    EXPECT_FALSE(once("skeleton claiming 2^31 of all", modelfix::writeSkeleton(claims), loadSkeleton).loaded);
}

TEST(WorstCaseFiles, MapFiles)
{
    // Header: map size, background size, tile size; then the path grid's
    // cell size and one byte per cell (the least a cell takes).
    const auto make = [](std::size_t cells) {
        uint32_t side = 0;
        while (std::size_t(side + 1) * (side + 1) <= cells)
            ++side;
        QXByteArray bytes;
        bytes.writeInt(static_cast<int32_t>(side));
        bytes.writeInt(static_cast<int32_t>(side));
        bytes.writeInt(0);
        bytes.writeInt(0);
        bytes.writeShort(1);
        bytes.writeShort(1);
        bytes.writeShort(1);
        bytes.writeShort(1);
        for (std::size_t i = 0; i < std::size_t(side) * side; ++i)
            bytes.writeByte(0);
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.getPosition());
    };
    const auto load = [](const std::string& file) {
        QXByteArray bytes;
        bytes.init(static_cast<uint32_t>(file.size()));
        std::memcpy(bytes.data(), file.data(), file.size());
        QXMap map;
        return map.init(bytes, "worst/w_1.map");
    };
    sweep("map cells", 1 << 16, make, load);
    // The largest grid the bound takes, one byte a cell, and one past it.
    const std::size_t most = std::size_t(QXAStar::kMaxCells);
    EXPECT_TRUE(once("map at the cell bound", make(most), load).loaded);
    EXPECT_FALSE(once("map past the cell bound", make(most + 2 * 1449 + 1), load).loaded);
    // A header claiming the largest grid over a file that holds none of it.
    std::string liar = make(0);
    liar[0] = liar[1] = liar[2] = '\x7F';
    EXPECT_FALSE(once("map claiming 2^31 cells", liar, load).loaded);
}

TEST(WorstCaseFiles, SceneTerrain)
{
    // Chunks of the largest tile, more of them; the units are the file's
    // bytes and the terrain's (what its sizes claim, QXTerrain::bytesFor).
    worstcase::sweepInputs(
        "scene terrain chunks", 1,
        [](std::size_t n) {
            const std::string file = terrainScene(static_cast<int>(n), 1, 64);
            return Input{file, static_cast<double>(file.size() + QXTerrain::bytesFor(static_cast<int>(n), 1, 64))};
        },
        loadScene);
    EXPECT_FALSE(once("scene 16x16 chunks of 254", terrainScene(16, 16, 254), loadScene).loaded);
    EXPECT_FALSE(once("scene 4096x4096 chunks of 1", terrainScene(4096, 4096, 1), loadScene).loaded);
    EXPECT_FALSE(once("scene 2^31 chunks", terrainScene(INT32_MAX, INT32_MAX, 1), loadScene).loaded);
}

// Every scan of a progressive picture is a pass over all of its blocks,
// whatever data it holds: a file made only of start-of-scan markers held the
// main thread for seconds (16 KB: 1.9 s, 64 KB: 20.9 s), and an arithmetic
// one with no data at all decoded whole at 8,192 x 8,192 from 2 KB. The
// scans are bounded (64) and a picture is held to what its coded data can
// fill; pictures of the most scans the bound allows decode, in time linear
// in their size.
TEST(WorstCaseFiles, JpegScans)
{
    sweep(
        "jpeg of 64 scans", 256 * 256,
        [](std::size_t pixels) {
            return encodedJpeg(static_cast<int>(std::lround(std::sqrt(static_cast<double>(pixels)))),
                               scanPerCoefficient(false), false);
        },
        decodes);
    EXPECT_TRUE(once("jpeg arithmetic, 64 scans", encodedJpeg(512, scanPerCoefficient(false), true), decodes).loaded);
    EXPECT_TRUE(once("jpeg arithmetic, one scan", encodedJpeg(512, {}, true), decodes).loaded);
    const std::string pastTheBound = encodedJpeg(256, scanPerCoefficient(true), false);
    EXPECT_FALSE(probes(pastTheBound));
    EXPECT_FALSE(once("jpeg of 65 scans", pastTheBound, decodes).loaded);
    // 4 KB of empty scans over the largest picture the file's size allowed.
    const std::string emptyScans = emptyScansJpeg(1440, 400);
    EXPECT_FALSE(probes(emptyScans));
    EXPECT_FALSE(once("jpeg of 400 empty scans", emptyScans, decodes).loaded);
    // Arithmetic coding with no data: 2,048 x 2,048 from 128 bytes of comment.
    const std::string noData = emptyArithmeticJpeg(2048, 128);
    EXPECT_FALSE(probes(noData));
    EXPECT_FALSE(once("jpeg arithmetic without data", noData, decodes).loaded);
    // A picture whose data ends early is refused, not filled with zeros.
    const std::string whole = encodedJpeg(256, {}, false);
    EXPECT_TRUE(decodes(whole));
    EXPECT_FALSE(decodes(whole.substr(0, whole.size() / 2) + std::string("\xFF\xD9", 2)));
}

TEST(WorstCaseFiles, ImageHeaders)
{
    // Headers claiming the largest picture and past it, over files that hold
    // almost nothing: refused before the decoder allocates the picture.
    EXPECT_FALSE(once("png 16384^2 in 1 KB", png(16384, 16384, 1024), decodes).loaded);
    EXPECT_FALSE(once("png 2^31 x 2^31", png(0x7FFFFFFF, 0x7FFFFFFF, 16), decodes).loaded);
    EXPECT_FALSE(once("jpeg 65535^2", jpeg(65535, 65535), decodes).loaded);
    EXPECT_FALSE(once("jpeg 16384^2", jpeg(16384, 16384), decodes).loaded);
    EXPECT_FALSE(once("dds dxt1 16384^2 in 1 KB", dds(16384, 16384, "DXT1", 1024), decodes).loaded);
    EXPECT_FALSE(once("dds dxt5 2^31 x 2^31", dds(0x7FFFFFFF, 0x7FFFFFFF, "DXT5", 64), decodes).loaded);
    // A side may reach 16,384, but one picture holds at most 2^26 pixels
    // (256 MB of BGRA). A square of 16,384 in a file that could hold it is
    // refused from its header, by the probe and the decoder alike, before the
    // 1 GB of pixels is asked for; 8,192 x 8,192 (the most a square takes)
    // decodes whole.
    const std::string square = blackPng(16384, 16384, std::size_t(8) << 20, 1);
    EXPECT_FALSE(probes(square));
    EXPECT_FALSE(once("png 16384^2 the file holds", square, decodes).loaded);
    // Decoding the largest takes seconds in the sanitized build: the long
    // form does it, the short form reads its header (below).
    if (scale() > 1) {
        const Outcome most = once("png 8192^2 (2^26 pixels)", blackPng(8192, 8192, (4 * 8192 + 1) * 8192, 1), decodes);
        EXPECT_TRUE(most.loaded);
        if (PeakLiveBytes::available()) {
            EXPECT_GE(most.peak, std::size_t(256) << 20);
        }
    }
    struct Side {
        uint32_t width, height;
        bool taken;
    };
    // Headers over files large enough to hold them (8 MB of rows deflate to
    // 36 KB, which may hold 1 GB of pixels).
    for (const Side& side : {Side{8192, 8192, true}, Side{16384, 4096, true}, Side{4096, 16384, true},
                             Side{16384, 4097, false}, Side{8193, 8192, false}, Side{16385, 1, false}}) {
        const std::string header = blackPng(side.width, side.height, std::size_t(8) << 20, 1);
        EXPECT_EQ(probes(header), side.taken) << side.width << " x " << side.height;
    }
    // ATF headers give the sides as powers of two: held to the same bounds.
    struct AtfSide {
        uint8_t log2Width, log2Height;
        bool taken;
    };
    for (const AtfSide& side : {AtfSide{13, 13, true}, AtfSide{14, 12, true}, AtfSide{14, 13, false},
                                AtfSide{15, 1, false}, AtfSide{15, 15, false}}) {
        QXByteArray atf;
        for (const uint8_t byte : {uint8_t('A'), uint8_t('T'), uint8_t('F'), uint8_t(0), uint8_t(0), uint8_t(0),
                                   uint8_t(2), side.log2Width, side.log2Height})
            atf.writeByte(byte);
        int format = 0, width = 0, height = 0;
        bool taken = true;
        try {
            readATFHeader(&atf, &format, &width, &height);
        } catch (const std::exception&) {
            taken = false;
        }
        EXPECT_EQ(taken, side.taken) << int(side.log2Width) << " x " << int(side.log2Height);
    }
    // A picture the file does hold, at two sizes: decoding is linear in it.
    sweep(
        "png held pixels", 256, [](std::size_t n) { return png(static_cast<uint32_t>(n), 256, (4 * n + 1) * 256); },
        decodes);
}

TEST(WorstCaseFiles, LayoutDocuments)
{
    const auto load = [](const std::string& text) {
        QXXMLTree xml;
        xml.loadText(text);
        if (!xml.node())
            return false;
        QXComponent* top = QXComponent::createObj();
        top->initWithXML(&xml);
        const bool built = top->numChildren() > 0;
        top->dispose();
        QXDisposePool::instance()->drain();
        return built;
    };
    sweep(
        "layout children", 500,
        [](std::size_t n) {
            return "<component name=\"top\">" +
                   repeat("<component name=\"c\" type=\"component\" x=\"1\" y=\"2\" width=\"30\" height=\"20\"/>", n) +
                   "</component>";
        },
        load);
    // Nesting as deep as the XML reader takes it.
    sweep(
        "layout nesting", 250,
        [](std::size_t n) {
            return repeat("<component name=\"n\" type=\"component\" width=\"10\" height=\"10\">", n) +
                   repeat("</component>", n);
        },
        load);
}

TEST(WorstCaseFiles, RichTextCodes)
{
    const auto load = [](const std::string& text) {
        static QXTextRasterizer raster;
        QXTextFormat format;
        QXBitmapData bitmap;
        std::vector<QXRichTextLink> links;
        raster.rasterizeRichText(text.c_str(), format, &bitmap, &links);
        EXPECT_LE(bitmap.getWidth(), 1024);
        EXPECT_LE(bitmap.getHeight(), 1024);
        return bitmap.getWidth() > 0;
    };
    sweep(
        "rich text codes", 2000, [](std::size_t n) { return repeat("#bx#B#cFF0000,y#C#uz#U#s40,w#S", n); }, load);
    sweep(
        "rich text lines", 2000, [](std::size_t n) { return repeat("a#n", n); }, load);
    sweep(
        "rich text links", 2000, [](std::size_t n) { return repeat("#lk,link#L ", n); }, load);
}

TEST(WorstCaseFiles, ParticleDocuments)
{
    static EngineModules* modules = [] {
        auto* entered = new EngineModules();
        registerEffectsModule(*entered);
        return entered;
    }();
    ASSERT_NE(modules, nullptr);
    const auto load = [](const std::string& text) {
        QXXMLTree xml;
        xml.loadText(text);
        if (!xml.node())
            return false;
        std::unique_ptr<QXParticleSystemRender> system(QXParticleSystemRender::createObj());
        system->setResUrl("fx/worst.particle");
        system->loadXML(&xml);
        return true;
    };
    const std::string controller =
        "<controller time=\"0\"><force_vector>0,0,-50</force_vector><force_min>1</force_min>"
        "<force_max>2</force_max></controller>";
    sweep(
        "particle affectors", 250,
        [&](std::size_t n) {
            return "<particle><quota>30</quota>" +
                   repeat(
                       "<affector type=\"linear_force\"><interpolation>1</interpolation>" + controller + "</affector>",
                       n) +
                   "</particle>";
        },
        load);
    sweep(
        "particle controllers", 250,
        [&](std::size_t n) {
            return "<particle><quota>2000000000</quota><affector "
                   "type=\"linear_force\"><interpolation>1</interpolation>" +
                   repeat(controller, n) + "</affector></particle>";
        },
        load);
}

TEST(WorstCaseFiles, TerrainBlocks)
{
    // A terrain of n chunks of 32 cells in one block, written by the engine
    // and read into a fresh terrain of the same sizes, as a scene naming the
    // block does.
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const auto make = [&](std::size_t n) {
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        EXPECT_TRUE(t->initWithSize(static_cast<int>(n), 1, 32, 16, static_cast<int>(n), true));
        EXPECT_TRUE(QXTerrainObj::saveBlocks(t.get(), temp.folder()));
        std::ifstream in(temp.file("0_0.terrain"), std::ios::binary);
        return std::to_string(n) + ":" + std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto load = [](const std::string& file) {
        const std::size_t colon = file.find(':');
        const int n = std::stoi(file.substr(0, colon));
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        if (!t->initWithSize(n, 1, 32, 16, n, true))
            return false;
        t->mTextures = {"t/water.png"};
        const std::string block = file.substr(colon + 1);
        std::unique_ptr<QXTerrainObj> reader(QXTerrainObj::createObj());
        if (!reader->init(bytesOf(block), "worst/0_0.terrain") || !reader->bindTerrain(t.get()))
            return false;
        for (int step = 0; step <= n && !reader->isLoaded(); ++step)
            reader->loadStep();
        return reader->isLoaded();
    };
    // The units: the block's bytes and the terrain's it fills.
    worstcase::sweepInputs(
        "terrain block chunks", 4,
        [&](std::size_t n) {
            const std::string file = make(n);
            return Input{file, static_cast<double>(file.size() + QXTerrain::bytesFor(static_cast<int>(n), 1, 32))};
        },
        load);
    // One block claiming chunks of a terrain it does not fit.
    std::string other = make(4);
    other[0] = '8';
    EXPECT_FALSE(once("terrain block of another terrain", other, load).loaded);

    // Waters cost far more than their records (a water of one cell, 22
    // bytes, is an object with vertex arrays): a block of 4 chunks holding
    // as many as a block's shapes may cost, and one holding more, refused.
    const auto watery = [&](int perChunk) {
        std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
        EXPECT_TRUE(t->initWithSize(4, 1, 32, 16, 4, true));
        t->mTextures = {"t/water.png"};
        for (int k = 0; k < 4; ++k) {
            for (int w = 0; w < perChunk; ++w) {
                QXWater* water = QXWater::createObj();
                water->setTexture("t/water.png");
                water->mChunkIndex = k;
                water->addCell(t.get(), k, -1, -1);
                t->addWater(water);
            }
        }
        EXPECT_TRUE(QXTerrainObj::saveBlocks(t.get(), temp.folder()));
        std::ifstream in(temp.file("0_0.terrain"), std::ios::binary);
        const std::string file = "4:" + std::string(std::istreambuf_iterator<char>(in), {});
        return Input{file, static_cast<double>(file.size() + QXTerrain::bytesFor(4, 1, 32))};
    };
    EXPECT_TRUE(onceInput("terrain block of waters", watery(95), load).loaded);
    EXPECT_FALSE(onceInput("terrain block of too many waters", watery(100), load).loaded);
}

TEST(WorstCaseFiles, EffectDocuments)
{
    const auto load = [](const std::string& text) {
        QXXMLTree xml;
        xml.loadText(text);
        if (!xml.node())
            return false;
        QXEffectDefinitions::clear();
        std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
        effect->setResUrl("fx/worst.effect");
        effect->loadXML(&xml);
        const bool inited = effect->isInited();
        EXPECT_LE(effect->getParticleCount(), 256);
        effect.reset();
        QXEffectDefinitions::clear();
        return inited;
    };
    // Ghosts, patches and particles claiming the most, and particles past
    // what an effect keeps.
    sweep(
        "effect particles", 200,
        [](std::size_t n) {
            return "<effect duration=\"1\"><ghost count=\"2147483647\" interval=\"0\" colour=\"255\"/>"
                   "<patch time=\"0\" duration=\"1e30\" colour=\"1\" density=\"2147483647\" edge=\"1\" "
                   "direction=\"1\"/>" +
                   repeat(
                       "<particle file=\"p.particle\" name=\"P\" group=\"g\"><offset x=\"1\" y=\"2\" z=\"3\"/>"
                       "<scale x=\"1e30\" y=\"1\" z=\"1\"/></particle>",
                       n) +
                   "</effect>";
        },
        load);
}

namespace {

bool loadStory(const std::string& text)
{
    QXXMLTree xml;
    xml.loadText(text);
    if (!xml.node())
        return false;
    std::unique_ptr<QXStory> story(QXStory::createObj());
    story->readXML(&xml);
    return story->isInited() && (story->getNodeCount() > 0 || story->getCameraCount() > 0);
}

const char* const kStoryEvent =
    "<event type=\"move\" pos=\"1,2,3\" rot=\"90\" scale=\"2\" playAction=\"run\" nextAction=\"idle\" "
    "effectUrl=\"fx/hit.effect\" effectFollow=\"1\" effectDelay=\"1\" effectDuration=\"2\" text=\"hi\" "
    "uipos=\"2\" time=\"1\" duration=\"0.5\"/>";

}  // namespace

TEST(WorstCaseFiles, StoryDocuments)
{
    // Nodes, keyframes and the events of one node, as many as the file holds.
    sweep(
        "story nodes", 1000,
        [](std::size_t n) {
            return "<story duration=\"10\">" +
                   repeat("<node name=\"n\" type=\"role\" files=\"a;b;c;d\" binds=\"fx/a.effect\">" +
                              std::string(kStoryEvent) + "</node>",
                          n) +
                   "</story>";
        },
        loadStory);
    sweep(
        "story events of a node", 1000,
        [](std::size_t n) { return "<story><node name=\"n\">" + repeat(kStoryEvent, n) + "</node></story>"; },
        loadStory);
    sweep(
        "story cameras", 2000,
        [](std::size_t n) {
            return "<story>" + repeat("<camera eye=\"1,2,3\" center=\"4,5,6\" up=\"0,0,1\" time=\"1\"/>", n) +
                   "</story>";
        },
        loadStory);
    // The fewest bytes a record takes, so that adding one to the story's or
    // the node's list shows beside the XML's own reading.
    sweep(
        "story bare cameras", 10000, [](std::size_t n) { return "<story>" + repeat("<camera/>", n) + "</story>"; },
        loadStory);
    sweep(
        "story bare events", 10000,
        [](std::size_t n) { return "<story><node>" + repeat("<event/>", n) + "</node></story>"; }, loadStory);
    // Lists and vectors of separators only: each piece would be a string of
    // its own (32 bytes for every byte of the file).
    sweep(
        "story long lists", 1 << 18,
        [](std::size_t n) {
            return "<story><node name=\"n\" files=\"" + std::string(n, ';') + "\" binds=\"" + std::string(n, ';') +
                   "\"><event pos=\"" + std::string(n, ',') + "\"/></node><camera eye=\"" + std::string(n, ',') +
                   "\"/></story>";
        },
        loadStory);
    // At a list of 12 MB, a node keeps the pieces a
    // node can use and the rest is dropped: no block of 384 MB.
    const std::string list(std::size_t(12) << 20, ';');
    const Outcome longest =
        once("story list of 12 MB", "<story><node files=\"" + list + "\"/></story>", [](const std::string& text) {
            QXXMLTree xml;
            xml.loadText(text);
            std::unique_ptr<QXStory> story(QXStory::createObj());
            story->readXML(&xml);
            const QXStoryNode* node = story->getNode(0);
            EXPECT_NE(node, nullptr);
            return node && node->files.size() <= QXStoryFile::kMaxListEntries &&
                   node->binds.size() <= QXStoryFile::kMaxListEntries;
        });
    EXPECT_TRUE(longest.loaded);
}

namespace {

// A picture the pack brings, decoded by the engine's codec as a texture is.
class PackedPicture : public QXObject {
public:
    explicit PackedPicture(const QXAssets::Bytes& bytes)
    {
        decoded = bytes && d3d9gl::decodeImage(bytes->data(), bytes->getLength(), &image);
    }
    d3d9gl::DecodedImage image;
    bool decoded = false;
};

// Loads a pack as the engine's start pack is (every record inflated and
// handed to its builder at once) in a fresh asset queue; true when the pack
// was taken and every picture it names decoded.
bool loadPack(const std::string& file)
{
    assets_test::StaticSettingsGuard settings;
    TempFolder dir("worstcase-tmp");
    assets_test::Engine engine(dir.folder() + "data/");
    QXAssets::RES_CACHE = false;
    std::vector<PackedPicture*> pictures;
    engine.assets.setBuilder(".png", [&](const QXAssets::Bytes& bytes, const std::string&) {
        pictures.push_back(new PackedPicture(bytes));
        return static_cast<QXObject*>(pictures.back());
    });
    auto bytes = QXAssets::shareBytes(std::make_unique<QXByteArray>());
    if (!bytes->init(static_cast<uint32_t>(file.size())))
        return false;
    std::copy(file.begin(), file.end(), bytes->data());
    std::unique_ptr<QXPackFile> pack(engine.assets.readStartPack(bytes, "worst/start.pack"));
    bool whole = pack != nullptr;
    for (const PackedPicture* picture : pictures)
        whole = whole && picture->decoded;
    pack.reset();
    for (PackedPicture* picture : pictures)
        delete picture;
    return whole;
}

std::string packBytes(const PackWriter& writer)
{
    return std::string(writer.bytes().begin(), writer.bytes().end());
}

// One record whose data inflates to rawBytes of zeros, deflated a block at a
// time at the level given (0 stores them: a record that holds what it
// inflates to, within the ratio a record may inflate by).
std::string packOfZeros(const std::string& name, std::size_t rawBytes, int level = 1)
{
    const std::string data = deflatedZeros(rawBytes, level);
    std::string s;
    put32le(s, static_cast<uint32_t>(name.size()));
    s += name;
    put32le(s, static_cast<uint32_t>(data.size()));
    return s + data;
}

}  // namespace

TEST(WorstCaseFiles, PackFiles)
{
    // Many small files, and many pictures decoded as the pack hands them on.
    // Every record's data deflated once (a deflate state per record would
    // make the generating, not the loading, take the time).
    const auto records = [](const std::string& prefix, const std::string& ext, const std::string& contents) {
        PackWriter one;
        one.add("", contents);
        const std::string data = packBytes(one).substr(4 + 4);
        return [=](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i) {
                const std::string name = prefix + std::to_string(i) + ext;
                put32le(s, static_cast<uint32_t>(name.size()));
                s += name;
                put32le(s, static_cast<uint32_t>(data.size()));
                s += data;
            }
            return s;
        };
    };
    sweep("pack records", 2000, records("f/", ".bin", "x"), loadPack);
    sweep("pack pictures", 250, records("p/", ".png", png(16, 16, (4 * 16 + 1) * 16)), loadPack);
    // Records of a name and no data, 9 bytes each: past the record bound
    // the pack is refused while it is walked, before any is registered.
    const auto bare = [](std::size_t n) { return repeat(std::string("\x01\0\0\0a\0\0\0\0", 9), n); };
    EXPECT_FALSE(once("pack of 2^20 bare records", bare(std::size_t(1) << 20), loadPack).loaded);
    EXPECT_FALSE(once("pack one record past the bound", bare(PackRecordReader::kMaxRecords + 1), loadPack).loaded);
    PackWriter longName;
    longName.add(std::string(PackRecordReader::kMaxNameBytes + 1, 'n'), "x");
    EXPECT_FALSE(once("pack name past the bound", packBytes(longName), loadPack).loaded);
    // One record inflating past the platform's limit: it is counted before
    // anything of its size is taken, and fails with nothing of it allocated
    // (before, its output grew by half at a time up to the limit, and
    // earlier still took a block of 362 MB for a limit of 256). One at three
    // quarters of the limit is inflated into a single block of its size. The
    // short form sets a limit of 16 MB; the long form keeps the default.
    const bool longForm = scale() > 1;
    const std::size_t limitMb = longForm ? 256 : 16;
    const char* previous = std::getenv("QX_INFLATE_LIMIT_MB");
    const std::string kept = previous ? previous : "";
    if (!longForm)
        setenv("QX_INFLATE_LIMIT_MB", "16", 1);
    else
        unsetenv("QX_INFLATE_LIMIT_MB");
    // Nothing of the record's size is held beside the pack's own bytes.
    const std::string past = packOfZeros("big.bin", (limitMb + limitMb / 4) << 20);
    const Outcome inflated = once("pack record of 1.25 x the inflate limit", past, loadPack);
    EXPECT_LE(inflated.peak, past.size() + (std::size_t(256) << 10));
    // A record within the limit (and within what it holds: stored, not
    // compressed) is held whole, once: its units are the pack's bytes and
    // what the record inflates to.
    const std::size_t within = (limitMb * 3 / 4) << 20;
    const std::string fitting = packOfZeros("big.bin", within, 0);
    const Outcome fits = onceInput("pack record of 0.75 x the inflate limit",
                                   Input{fitting, static_cast<double>(fitting.size() + within)}, loadPack);
    if (PeakLiveBytes::available()) {
        EXPECT_GE(fits.peak, within);
        EXPECT_LE(fits.peak, within + fitting.size() + (std::size_t(64) << 10));
    }
    // One record inflating to just under the limit is taken whole, and
    // costs its bytes once: an output grown by half at a time held the last
    // two sizes together, twice the record near the limit. Its units: the
    // pack's bytes and what its records inflate to.
    const std::size_t under = (limitMb << 20) - (1u << 20);
    const std::string nearLimit = packOfZeros("near.bin", under, 0);
    EXPECT_TRUE(onceInput("pack record just under the inflate limit",
                          Input{nearLimit, static_cast<double>(nearLimit.size() + under)}, loadPack)
                    .loaded);
    if (previous)
        setenv("QX_INFLATE_LIMIT_MB", kept.c_str(), 1);
    else
        unsetenv("QX_INFLATE_LIMIT_MB");
}

namespace {

// Decodes a whole file into a sound buffer of an offline device, as the
// sound manager does; true when a buffer was made.
bool loadMp3(const std::string& file)
{
    IDirectSound8* device = nullptr;
    if (FAILED(DSoundShim_CreateOffline(&device)) || !device)
        return false;
    std::atomic<bool> cancelled{false};
    IDirectSoundBuffer8* buffer =
        decodeMp3ToBuffer(device, reinterpret_cast<const uint8_t*>(file.data()), file.size(), cancelled);
    if (buffer)
        buffer->Release();
    device->Release();
    return buffer != nullptr;
}

}  // namespace

TEST(WorstCaseFiles, SoundFiles)
{
    // The frames that decode to the most PCM per byte, and a free stream of
    // bytes that holds no frame at all.
    sweep("mp3 silent frames", 1000, silentMp3, loadMp3);
    // Free-format MPEG-2 layer II frames at 22.05 kHz of 23 bytes (a header
    // and no bits allocated): 1,152 stereo sample frames each, 200 bytes of
    // PCM a byte.
    sweep(
        "mp3 free-format layer II frames", 1000,
        [](std::size_t frames) { return repeat(std::string("\xFF\xF5\x00\x00", 4) + std::string(19, '\0'), frames); },
        loadMp3);
    sweep(
        "mp3 bytes without frames", 1 << 18, [](std::size_t n) { return std::string(n, '\xFF'); }, loadMp3);
    // The PCM is bounded by the largest sound buffer (DSBSIZE_MAX, 256 MB):
    // a stream of one frame more is refused once its frames are counted,
    // before the buffer is made. Decoding the largest takes seconds in the
    // sanitized build: the long form does it.
    const std::size_t most = DSBSIZE_MAX / (576 * 4);
    EXPECT_FALSE(once("mp3 one frame past the buffer bound", silentMp3(most + 1), loadMp3).loaded);
    if (scale() > 1) {
        const Outcome largest = once("mp3 at the buffer bound", silentMp3(most), loadMp3);
        EXPECT_TRUE(largest.loaded);
        if (PeakLiveBytes::available()) {
            EXPECT_GE(largest.peak, std::size_t(DSBSIZE_MAX) - 576 * 4);
        }
    }
}

TEST(WorstCaseFiles, ServerMapFiles)
{
    // A 24-byte header, then a record per cell: here every cell with all of
    // its values (11 bytes). Cells past a short file read as zero, so a
    // header alone may ask for the largest grid.
    const auto make = [](std::size_t cells, std::size_t written) {
        uint32_t side = 1;
        while (std::size_t(side + 1) * (side + 1) <= cells)
            ++side;
        std::string s;
        put32le(s, side * 16);
        put32le(s, side * 16);
        s.append(8, '\0');
        s.append(4, '\0');
        s += std::string("\x10\x00\x10\x00", 4);
        std::string cell("\xF0\x01\x00\x02\x00\x03\x04\x00\x05\x00\x06", 11);
        return s + repeat(cell, std::min(written, std::size_t(side) * side));
    };
    const auto load = [](const std::string& file) {
        AOIMap map;
        std::string why;
        return MapFile::read(reinterpret_cast<const uint8_t*>(file.data()), file.size(), false, map, &why);
    };
    sweep(
        "server map cells", 1 << 14, [&](std::size_t n) { return make(n, n); }, load);
    const std::size_t most = std::size_t(AOIMap::kMaxCells);
    EXPECT_TRUE(once("server map header of the most cells", make(most, 0), load).loaded);
    EXPECT_FALSE(once("server map header past the cells", make(most + 2 * 2048 + 1, 0), load).loaded);
}

// A story played: every node a character dressed in a mesh the story names,
// wearing a bound effect, made when the story starts; n and 4n of them.
TEST(WorstCaseFiles, StoryPlayed)
{
    story_test::StoryEngine engine;
    engine.serve("s/fx/glow.effect", "<effect duration=\"0\"/>");
    const bool packs = QXEffectSystem::sLoadUsePack;
    QXEffectSystem::sLoadUsePack = false;
    QXStoryManager::instance()->init(nullptr, nullptr);
    const auto load = [&](const std::string& text) {
        static int serial = 0;
        const std::string url = "s/worst" + std::to_string(++serial) + ".story";
        engine.serve(url, text);
        std::unique_ptr<QXStory> story(QXStory::createObj());
        story->setStory(url);
        if (!engine.pumpUntil([&] { return story->isInited(); }))
            return false;
        story->start();
        // Frames for the mesh and the effect to arrive and be worn.
        engine.frame(0.0f);
        for (int frame = 0; frame < 4; ++frame)
            engine.step();
        bool made = story->getNodeCount() > 0;
        for (int i = 0; i < story->getNodeCount(); ++i)
            made = made && story->getNode(i)->role.get() != nullptr;
        story.reset();
        engine.endFrame();
        return made;
    };
    sweep(
        "story played roles", 100,
        [](std::size_t n) {
            return "<story duration=\"2\">" +
                   repeat(
                       "<node name=\"r\" type=\"role\" files=\"m/cube.mesh\" binds=\"s/fx/glow.effect\">"
                       "<event type=\"appear\" time=\"0\" pos=\"1,2,0\"/></node>",
                       n) +
                   "</story>";
        },
        load);
    QXEffectSystem::sLoadUsePack = packs;
}
