// The worst-case sweep's totals: inputs made of many small allocations, or of
// counts that multiply (a script call's size times what the game built, a
// file's pictures each decoded whole), measured by their peak of live bytes
// against their kind's total budget, at two sizes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "WorstCaseFiles.h"
#include "WorstCaseSweep.h"
#include "assets/QXAssets.h"
#include "assets/Win32Loader.h"
#include "platform/win32/Win32Platform.h"
#include "server/db/DBCodec.h"
#include "server/db/DBScrambleTable.h"
#include "server/db/DBStore.h"
#include "server/link/ObjIDManager.h"
#include "server/link/ObjPool.h"
#include "server/link/SendPacket.h"
#include "server/world/AOI.h"
#include "server/world/PacketSink.h"
#include "shim/d3d9/src/gl/ImageCodec.h"
#include "tests/assets/AssetsTestSupport.h"
#include "tests/assets/FakeLoader.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TempFolder.h"
#include "world/QXAStar.h"
#include "world/QXMap.h"
#include "world/QXMapExport.h"

// The test HTTP server is the asset tests' (its script lives beside them).
#undef QX_TEST_DATA_DIR
#define QX_TEST_DATA_DIR QX_SOURCE_DIR "/tests/assets"
#include "tests/assets/LocalHttpServer.h"

namespace {

using worstcase::blackPng;
using worstcase::deflatedRun;
using worstcase::deflatedZeros;
using worstcase::pngChunk;
using worstcase::put32be;

using worstcase::Input;
using worstcase::once;
using worstcase::Outcome;
using worstcase::sweep;
using worstcase::sweepInputs;

std::size_t rawRows(uint32_t side)
{
    return (4 * std::size_t(side) + 1) * side;
}

// A packet sink that drops what it is given (the scenes here send nothing
// anyone reads).
class DroppingSink : public PacketSink {
public:
    SendPacket* sendSlot() override { return &mSlot; }
    void queueSend() override {}

private:
    SendPacket mSlot{};
};

}  // namespace

// A text file loaded through the asset queue is kept as its lines (for
// getLineText) and read as a config when it starts with a section: a string
// and more per line, so a 16 MiB text of short lines took 696 MB.
TEST(WorstCaseTotals, TextFilesThroughTheQueue)
{
    assets_test::StaticSettingsGuard settings;
    TempFolder dir("worstcase-text");
    int serial = 0;
    const auto load = [&](const std::string& text) {
        assets_test::Engine engine(dir.folder() + "data/");
        assets_test::FakeNetwork net;
        assets_test::useFakeLoaders(engine.assets, net);
        QXAssets::RES_CACHE = false;
        const std::string url = "t/" + std::to_string(++serial) + ".txt";
        net.succeed(url, text);
        assets_test::Recorder arrived;
        engine.assets.loadFile(url, arrived.fn());
        return engine.pumpUntil([&] { return !arrived.calls.empty(); }) && engine.assets.getConfigFile(url) != nullptr;
    };
    // Short lines of keys each its own.
    sweep(
        "config short lines", 1 << 18,
        [](std::size_t bytes) {
            std::string text = "[s]\r\n";
            for (std::size_t key = 0; text.size() < bytes; ++key)
                text += std::to_string(key) + "=\r\n";
            return text;
        },
        load);
}

// A compressed answer inflates a thousand times: a gzip text of 250 KB made
// a 250 MiB body, then a text built of it. The units: the bytes that came.
TEST(WorstCaseTotals, CompressedDownloads)
{
    assets_test::StaticSettingsGuard settings;
    TempFolder dir("worstcase-http");
    std::filesystem::create_directories(dir.path() + "/www");
    assets_test::LocalHttpServer server(dir.file("www"), dir.file("port"));
    ASSERT_TRUE(server.ok()) << "test HTTP server did not start";
    const HttpDownload::Settings kept = Win32Loader::httpSettings;
    // Nothing here stalls: a loaded machine may take its time.
    Win32Loader::httpSettings.totalTimeoutMs = 30000;
    int serial = 0;
    const auto load = [&](const std::string& path) {
        assets_test::Engine engine(dir.folder() + "data/");
        QXAssets::RES_CACHE = false;
        const std::string url = server.url(path + "?" + std::to_string(++serial) + ".txt");
        assets_test::Recorder arrived, failed;
        engine.assets.loadFile(url, arrived.fn());
        engine.assets.setFailureListener(url, failed.fn());
        testing::internal::CaptureStdout();
        engine.pumpUntil([&] { return !arrived.calls.empty() || !failed.calls.empty(); }, 60000);
        testing::internal::GetCapturedStdout();
        return !arrived.calls.empty();
    };
    // A text of zeros, gzipped: about a byte in a thousand comes.
    sweepInputs(
        "download of a gzip text", std::size_t(8) << 20,
        [](std::size_t bytes) {
            return Input{"/hostile/bomb-gzip/" + std::to_string(bytes),
                         static_cast<double>(deflatedZeros(bytes, 9).size())};
        },
        load);
    Win32Loader::httpSettings = kept;
}

// _NewMap makes a map again at a new size while a scene of it keeps its zone
// size: a one-zone scene of a one-cell map, made again at n cells, asked for
// a zone per cell (about 200 bytes with its sentinel object and id).
TEST(WorstCaseTotals, ServerMapsMadeAgain)
{
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(quiet, nullptr);
    const auto load = [&](const std::string& text) {
        const int cells = std::stoi(text);
        ObjIDManager ids;
        DroppingSink sink;
        AOI aoi(ids, sink, quiet);
        const int tiny = aoi.newMap("tiny", 1, 1);
        if (tiny < 0 || aoi.addScene(tiny, true, true) < 0)
            return false;
        return aoi.newMap("tiny", cells / 100, 100) >= 0;
    };
    // The units: cells the call asks for; the text is its argument.
    sweepInputs(
        "server map made again", 100000,
        [](std::size_t cells) {
            return Input{std::to_string(cells), static_cast<double>(cells)};
        },
        load);
    std::fclose(quiet);
}

// Once every id is taken, _CreateObj has nothing to give: a create that
// still made and kept an object grew the pool by an object a call.
TEST(WorstCaseTotals, ServerObjectsAfterTheIdsRunOut)
{
    static ObjIDManager ids;
    static Obj other;
    static const bool exhausted = [] {
        while (ids.freeCount() > 0)
            ids.take(&other);
        return true;
    }();
    ASSERT_TRUE(exhausted);
    const auto load = [](const std::string& text) {
        const int creates = std::stoi(text);
        ObjPool pool(ids, 4);
        int made = 0;
        for (int i = 0; i < creates; ++i) {
            Obj* obj = pool.take();
            made += obj && obj->id >= 0 ? 1 : 0;
        }
        return made == 0;
    };
    // The units: objects that got an id (none).
    sweepInputs(
        "server objects", 20000,
        [](std::size_t creates) {
            return Input{std::to_string(creates), 0.0};
        },
        load);
}

namespace {

// A database file as the store writes it, holding text, in db/ under the
// current folder; connects a fresh store to it.
class DatabaseFolder {
public:
    DatabaseFolder() : mDir("worstcase-db"), mOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(mDir.path());
        std::filesystem::create_directories("db");
    }
    ~DatabaseFolder() { std::filesystem::current_path(mOld); }

    static std::string file(const std::string& text)
    {
        const std::vector<uint8_t> bytes = DBCodec::encode(text);
        return std::string(bytes.begin(), bytes.end());
    }
    // The same file made without the engine's encoder: the text and the
    // stream deflated from it go through the database's substitution table.
    static std::string fileOfRun(const std::string& head, char fill, std::size_t fillBytes, const std::string& tail)
    {
        const auto& table = DBScrambleTable::encode();
        const auto scrambled = [&](std::string bytes) {
            for (char& c : bytes)
                c = static_cast<char>(table[static_cast<uint8_t>(c)]);
            return bytes;
        };
        return scrambled(
            deflatedRun(scrambled(head), scrambled(std::string(1, fill))[0], fillBytes, scrambled(tail), 9));
    }
    static bool connect(const std::string& file)
    {
        {
            std::ofstream out("db/worst.db", std::ios::binary | std::ios::trunc);
            out.write(file.data(), static_cast<std::streamsize>(file.size()));
        }
        bool connected = false;
        {
            DBStore store;
            connected = store.connect("worst");
        }
        std::filesystem::remove("db/worst.db");
        return connected;
    }

private:
    TempFolder mDir;
    std::filesystem::path mOld;
};

}  // namespace

// A database file is text inflated (a thousand bytes a byte at most) and a
// tree built from it: 934 KB of blanks inflated to 900 MiB and more, in
// blocks grown by half, before anything was parsed.
TEST(WorstCaseTotals, ServerDatabases)
{
    DatabaseFolder folder;
    sweep(
        "server database documents", 2000,
        [](std::size_t n) {
            std::string text = "{\"c\":[";
            for (std::size_t i = 0; i < n; ++i)
                text += (i ? ",{\"_id\":\"" : "{\"_id\":\"") + std::to_string(1000000 + i) + "\",\"v\":[1,\"x\",{}]}";
            return DatabaseFolder::file(text + "]}");
        },
        DatabaseFolder::connect);
    sweep(
        "server database blanks", 1 << 20,
        [](std::size_t n) { return DatabaseFolder::file("{" + std::string(n, ' ') + "}"); }, DatabaseFolder::connect);
    // Blanks past any bound a database's text may have: 128 MiB from 128 KB,
    // deflated here (the engine's encoder takes seconds for that much text
    // under the sanitizers). The same stream of 1 MiB is a database, and the
    // large one is read up to the text's bound before it is refused.
    EXPECT_TRUE(DatabaseFolder::connect(DatabaseFolder::fileOfRun("{", ' ', std::size_t(1) << 20, "}")));
    const Outcome blanks =
        once("server database of 128 MiB of blanks", DatabaseFolder::fileOfRun("{", ' ', std::size_t(128) << 20, "}"),
             DatabaseFolder::connect);
    EXPECT_FALSE(blanks.loaded);
    if (PeakLiveBytes::available()) {
        EXPECT_GE(blanks.peak, DBCodec::kMaxTextSize);
    }
}

// The window's icon and cursor reader took what a PNG header claimed as rows
// before anything was read: 256 MB from 57 bytes.
TEST(WorstCaseTotals, PngRows)
{
    const auto load = [](const std::string& file) {
        Win32Platform::PngRows rows;
        return Win32Platform::decodePngRows(reinterpret_cast<const unsigned char*>(file.data()), file.size(), rows);
    };
    sweep(
        "png rows held pixels", 256,
        [](std::size_t n) { return blackPng(uint32_t(n), 256, rawRows(256) / 256 * n, 9); }, load);
    EXPECT_FALSE(once("png rows header of 2^26 pixels", blackPng(8192, 8192, 16, 9), load).loaded);
}

namespace {

// A progressive picture of side x side in one component whose scans carry no
// data: a frame, a trivial table, then one start-of-scan after another,
// enough of them to make a file the picture's size could come from.
std::string emptyScansJpeg(uint16_t side, std::size_t scans)
{
    std::string s("\xFF\xD8", 2);
    s += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    s += std::string("\xFF\xC2\x00\x0B\x08", 5);
    for (int i = 0; i < 2; ++i) {
        s += static_cast<char>(side >> 8);
        s += static_cast<char>(side & 0xFF);
    }
    s += std::string("\x01\x01\x11\x00", 4);
    s += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(16, '\0');
    const std::string sos("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    for (std::size_t i = 0; i < scans; ++i)
        s += sos;
    return s + std::string("\xFF\xD9", 2);
}

bool decodes(const std::string& file)
{
    d3d9gl::DecodedImage image;
    return d3d9gl::decodeImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &image);
}

}  // namespace

// Every scan of a progressive picture is a pass over all of its blocks: a
// file of empty scans over the largest picture its size allows costs its
// bytes times its pixels, and memory for pixels nothing fills. A picture is
// budgeted by the coded data its scans hold (at most 512 pixels a byte in
// Huffman coding): these hold none.
TEST(WorstCaseTotals, JpegEmptyScans)
{
    sweepInputs(
        "jpeg empty scans", 1 << 13,
        [](std::size_t bytes) {
            // The most pixels a Huffman-coded file of this size may claim.
            std::size_t side = 8;
            while ((side + 8) * (side + 8) * 4 <= bytes * 2048 && side + 8 < 16384)
                side += 8;
            return Input{emptyScansJpeg(static_cast<uint16_t>(side), bytes / 10), 0.0};
        },
        decodes);
}

// The minimap export decoded every tile picture a map names and kept all of
// them whole until the export ended: six of 8,192 x 8,192 took 1.9 GB. A map
// of 200 x 200 cells (a 600 x 400 minimap) whose first n cells name a picture
// of their own each.
TEST(WorstCaseTotals, MinimapExport)
{
    TempFolder dir("worstcase-minimap");
    std::filesystem::create_directories(dir.path() + "/t/1");
    const uint32_t side = 2048;
    const std::string picture = blackPng(side, side, rawRows(side), 9);
    const int cols = 200, rows = 200;
    int width = 0, height = 0;
    ASSERT_TRUE(QXMapExport::minimapSize(cols * 48, rows * 32, width, height));
    const auto make = [&](std::size_t pictures) {
        for (std::size_t i = 1; i <= pictures; ++i) {
            std::ofstream out(dir.path() + "/t/1/" + std::to_string(i) + ".png", std::ios::binary);
            out << picture;
        }
        // One picture's pixels at a time, the minimap's, and what the
        // minimap samples of every picture: three of its rows and columns
        // around each one drawn at the minimap's scale, and the index of
        // which are kept; the samples kept are at most 64 MB.
        const double drawn = std::ceil(side * double(width) / (cols * 48));
        const double sampled = 3 * drawn * 3 * drawn * 4 + 2.0 * side * 4;
        return Input{std::to_string(pictures), double(side) * side * 4 + double(width) * height * 3 +
                                                   std::min(double(pictures) * sampled, 64.0 * 1024 * 1024)};
    };
    const auto load = [&](const std::string& text) {
        const int pictures = std::stoi(text);
        std::unique_ptr<QXMap> map(QXMapExport::createMap(cols, rows));
        if (!map)
            return false;
        for (int i = 0; i < pictures; ++i) {
            QXAStarTile* tile = map->getAStar()->getCell(2 * i % cols, 2 * i / cols * 2);
            tile->picFile = 1;
            tile->picID = 1 + i;
        }
        QXMap::sTilePicPath = dir.path() + "/t/";
        testing::internal::CaptureStdout();
        const bool saved = QXMapExport::saveMap(nullptr, map.get(), (dir.path() + "/mini.png").c_str());
        testing::internal::GetCapturedStdout();
        QXMap::sTilePicPath.clear();
        return saved;
    };
    sweepInputs("minimap pictures", 2, make, load);
}
