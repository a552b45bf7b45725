#include "tests/assets/AssetsTestSupport.h"
#include "tests/support/PeakLiveBytes.h"

#include <cstdio>
#include <cstdlib>

#include "assets/AssetKind.h"
#include "assets/PackWriter.h"
#include "assets/QXPackFile.h"
#include "assets/QXPackStepLoad.h"
#include "assets/ScriptPackWrap.h"
#include "core/QXConfigFile.h"
#include "core/QXEventDispatcher.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXWeakRef.h"

using namespace assets_test;

namespace {

class CountedTexture : public QXObject {
public:
    explicit CountedTexture(QXAssets::Bytes source) : bytes(std::move(source)) {}
    QXAssets::Bytes bytes;
};

class PackLoadingTest : public ::testing::Test {
protected:
    PackLoadingTest() : engine(dir.folder() + "data/")
    {
        QXAssets::RES_CACHE = false;
        for (const char* extension : {".png", ".jpg", ".atf", ".dds"})
            engine.assets.setBuilder(extension, [this](const QXAssets::Bytes& bytes, const std::string&) {
                auto* t = new CountedTexture(bytes);
                textures.push_back(t);
                return static_cast<QXObject*>(t);
            });
    }
    // Config files go with the queue; the queue never deletes the packs and
    // textures in its tables, and frees on its own only what was removed.
    ~PackLoadingTest() override
    {
        for (auto& [url, pack] : engine.assets.PackFiles)
            packs.push_back(pack);
        for (QXPackFile* pack : packs)
            delete pack;
        for (const QXWeakRef<CountedTexture>& t : textures)
            delete t.get();
    }

    std::string writePack(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }

    QXPackFile* loadPack(const std::string& url, Recorder& done)
    {
        // One unit by hand: a local file arrives inside it, and no frame runs
        // the pack's step load yet.
        engine.assets.loadFile(url, done.fn());
        engine.assets.loadStep();
        return done.calls.empty() ? nullptr : static_cast<QXPackFile*>(done.calls[0]);
    }

    StaticSettingsGuard settings;
    TempFolder dir{kTempParent};
    Engine engine;
    std::vector<QXWeakRef<CountedTexture>> textures;
    std::vector<QXPackFile*> packs;
};

// n bytes of letters drawn at random: text that compresses as text does, a
// little under two bytes a byte, far within the ratio a record may inflate to.
std::string randomLetters(size_t n)
{
    std::string out(n, ' ');
    uint32_t state = 12345;
    for (char& c : out) {
        state = state * 1664525u + 1013904223u;
        c = char('a' + (state >> 24) % 26);
    }
    return out;
}

PackWriter threeFilePack()
{
    PackWriter w;
    w.add("a.ini", "[default]\r\nx=1\r\n");
    w.add("img/b.png", "B-PIXELS");
    w.appendU32(0);
    w.add("c.bin", std::string(3000, 'c'));
    return w;
}

}  // namespace

TEST_F(PackLoadingTest, StepLoadInflatesOneRecordPerUnitAndRaisesLoadedOnce)
{
    std::string url = writePack("p.pack", threeFilePack().bytes());
    std::string folder = dir.folder();
    Recorder done, loaded, inner;
    engine.assets.loadFile(url, done.fn());
    // Asked for before the pack is there: it waits in the queue like any file.
    engine.assets.loadFile(folder + "c.bin", inner.fn());

    // Drive units by hand to see the one-record-per-unit pacing.
    ASSERT_TRUE(engine.assets.loadStep());
    ASSERT_EQ(done.calls.size(), 1u);
    auto* pack = static_cast<QXPackFile*>(done.calls[0]);
    EXPECT_EQ(engine.assets.getPackFile(url), pack);
    EXPECT_EQ(pack->getFiles(), (std::vector<std::string>{folder + "a.ini", folder + "img/b.png", folder + "c.bin"}));
    pack->addEventListener(QXObjEvent::OBJ_LOADED, loaded.fn());
    ASSERT_EQ(engine.stepLoader.getSteps().size(), 1u);

    EXPECT_TRUE(engine.stepLoader.loadStep());
    EXPECT_NE(engine.assets.getConfigFile(folder + "a.ini"), nullptr);
    EXPECT_EQ(engine.assets.getTexture(folder + "img/b.png"), nullptr);
    EXPECT_TRUE(engine.stepLoader.loadStep());
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0]->refCount, 2) << "the pack holds one reference on its texture";
    EXPECT_TRUE(engine.stepLoader.loadStep());  // the bare zero-length record
    EXPECT_TRUE(inner.calls.empty());
    EXPECT_TRUE(engine.stepLoader.loadStep());
    ASSERT_EQ(inner.calls.size(), 1u);
    EXPECT_EQ(bytesText(static_cast<QXByteArray*>(inner.calls[0])), std::string(3000, 'c'));
    EXPECT_TRUE(loaded.calls.empty());
    EXPECT_TRUE(engine.stepLoader.loadStep());
    EXPECT_EQ(loaded.calls.size(), 1u);
    EXPECT_TRUE(engine.stepLoader.getSteps().empty());
    EXPECT_TRUE(QXPackStepLoad::active.empty());
    // The queued request for c.bin is dropped, never sent to a loader (the
    // local file does not exist and would report).
    testing::internal::CaptureStdout();
    engine.frames(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(loaded.calls.size(), 1u);
    EXPECT_EQ(inner.calls.size(), 1u);
    EXPECT_TRUE(engine.assets.requestQueue.empty());

    pack->dispose();
    EXPECT_EQ(textures[0]->refCount, 1);
    EXPECT_TRUE(pack->getFiles().empty());
}

// A game opens a pack, shows its textures and closes it again, all session:
// removeResource closes the pack (its counts on its textures go, and the
// pack with them), so four packs of twelve textures opened and closed in
// turn leave nothing behind, cycle after cycle.
TEST_F(PackLoadingTest, PacksOpenedAndClosedInTurnLeaveNothingBehind)
{
    QXAssets::STEP_LOADED = false;
    std::vector<std::string> urls;
    for (int p = 0; p < 4; ++p) {
        PackWriter w;
        for (int t = 0; t < 12; ++t)
            w.add("p" + std::to_string(p) + "/t" + std::to_string(t) + ".png", "PIXELS");
        urls.push_back(writePack("p" + std::to_string(p) + ".pack", w.bytes()));
    }
    std::vector<QXWeakRef<QXPackFile>> opened;
    for (int cycle = 0; cycle < 8; ++cycle) {
        for (const std::string& url : urls) {
            SCOPED_TRACE(url + ", cycle " + std::to_string(cycle));
            Recorder done;
            QXPackFile* pack = loadPack(url, done);
            ASSERT_NE(pack, nullptr);
            engine.frames(2);
            opened.emplace_back(pack);
            ASSERT_EQ(pack->getFiles().size(), 12u);
            const std::size_t first = textures.size() - 12;
            for (std::size_t t = first; t < textures.size(); ++t) {
                ASSERT_NE(textures[t].get(), nullptr);
                EXPECT_EQ(textures[t]->refCount, 2) << "the pack holds one count on each texture";
            }
            // Closed: the pack goes, its counts with it; the textures are
            // the queue's until they are removed in turn.
            engine.assets.removeResource(url);
            engine.frames(1);
            EXPECT_EQ(opened.back().get(), nullptr) << "the closed pack is freed";
            for (std::size_t t = first; t < textures.size(); ++t) {
                ASSERT_NE(textures[t].get(), nullptr);
                EXPECT_EQ(textures[t]->refCount, 1) << "the pack's count went with it";
            }
            for (int t = 0; t < 12; ++t) {
                const std::string name =
                    dir.folder() + "p" + url.substr(url.size() - 6, 1) + "/t" + std::to_string(t) + ".png";
                QXObject* texture = engine.assets.getTexture(name);
                engine.assets.removeResource(name);
                QXLifetime::free(texture);
            }
        }
    }
    for (const QXWeakRef<QXPackFile>& pack : opened)
        EXPECT_EQ(pack.get(), nullptr);
    std::size_t alive = 0;
    for (const QXWeakRef<CountedTexture>& t : textures)
        alive += t.get() != nullptr ? 1 : 0;
    EXPECT_EQ(alive, 0u) << "no texture of a closed pack stays";
    EXPECT_TRUE(engine.assets.PackFiles.empty());
}

// The pack lets go of what it retained, whatever the queue's tables say by
// then: a texture removed meanwhile loses the pack's count (and stays, no
// longer the queue's), and another texture loaded under the same url keeps
// its count.
TEST_F(PackLoadingTest, ThePackLetsGoOfWhatItRetainedEvenOnceRemoved)
{
    QXAssets::STEP_LOADED = false;
    std::string url = writePack("p.pack", threeFilePack().bytes());
    std::string png = dir.folder() + "img/b.png";
    Recorder done, again;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(textures.size(), 1u);
    QXWeakRef<CountedTexture> removed = textures[0];
    QXAssets::Bytes bytes = engine.assets.getSharedBytes(png);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(removed->refCount, 2);

    engine.assets.removeResource(png);
    EXPECT_NE(removed.get(), nullptr);
    ASSERT_TRUE(engine.assets.ByteArrays.put(png, bytes));
    engine.assets.loadFile(png, again.fn());
    ASSERT_EQ(textures.size(), 2u);
    QXWeakRef<CountedTexture> reloaded = textures[1];
    EXPECT_EQ(engine.assets.getTexture(png), reloaded.get());

    pack->dispose();
    ASSERT_NE(removed.get(), nullptr);
    EXPECT_EQ(removed->refCount, 1);
    ASSERT_NE(reloaded.get(), nullptr);
    EXPECT_EQ(reloaded->refCount, 1) << "the pack never held the texture loaded after the removal";
}

TEST_F(PackLoadingTest, WithoutStepLoadingRecordsInflateOnArrival)
{
    QXAssets::STEP_LOADED = false;
    std::string url = writePack("p.pack", threeFilePack().bytes());
    Recorder done;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    EXPECT_NE(engine.assets.getConfigFile(dir.file("a.ini")), nullptr);
    EXPECT_EQ(textures.size(), 1u);
    EXPECT_NE(engine.assets.getByteArray(dir.file("c.bin")), nullptr);
    EXPECT_TRUE(QXPackStepLoad::active.empty());
}

// Record names are keys: a name beginning with "/" is delivered as it is,
// any other under the pack's folder, whatever characters it holds; no name
// fails the pack. Both when the records inflate on arrival and step by step.
TEST_F(PackLoadingTest, RecordNamesAreDeliveredAsWrittenOrUnderThePacksFolder)
{
    const std::string folder = dir.folder();
    struct Case {
        std::string name;
        std::string full;
    };
    const Case cases[] = {
        {"/abs.ini", "/abs.ini"},
        {"/etc/x.ini", "/etc/x.ini"},
        {"b.ini", folder + "b.ini"},
        {"img\\logo.ini", folder + "img\\logo.ini"},
        {"c:odd.ini", folder + "c:odd.ini"},
        {"../up.ini", folder + "../up.ini"},
    };
    for (bool stepLoaded : {false, true}) {
        QXAssets::STEP_LOADED = stepLoaded;
        PackWriter w;
        for (const Case& c : cases)
            w.add(c.name, "[" + c.name + "]\r\nk=1\r\n");
        std::string url = writePack(stepLoaded ? "names-step.pack" : "names.pack", w.bytes());
        Recorder done, failed;
        engine.assets.setFailureListener(url, failed.fn());
        QXPackFile* pack = loadPack(url, done);
        ASSERT_NE(pack, nullptr) << "step loaded " << stepLoaded;
        EXPECT_TRUE(failed.calls.empty());
        std::vector<std::string> expected;
        for (const Case& c : cases)
            expected.push_back(c.full);
        EXPECT_EQ(pack->getFiles(), expected);
        engine.frames(3);
        for (const Case& c : cases) {
            QXConfigFile* config = engine.assets.getConfigFile(c.full);
            ASSERT_NE(config, nullptr) << c.name << " step loaded " << stepLoaded;
            EXPECT_STREQ(config->getItemVal(c.name.c_str(), "k"), "1") << c.name;
            EXPECT_FALSE(engine.assets.isPending(c.full)) << c.name;
        }
        for (auto& [name, config] : engine.assets.configFiles)
            delete config;
        engine.assets.configFiles.clear();
        engine.assets.LineTexts.clear();
        engine.assets.ByteArrays.clear();
    }
}

// The pack's bytes are shared: forgetting them in the queue halfway through
// the step load leaves the load reading valid memory.
TEST_F(PackLoadingTest, RemovingThePackBytesMidwayIsSafe)
{
    std::string url = writePack("p.pack", threeFilePack().bytes());
    Recorder done;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    engine.stepLoader.loadStep();
    QXWeakRef<QXPackFile> watch(pack);
    engine.assets.removeResource(url);
    EXPECT_EQ(engine.assets.getByteArray(url), nullptr);
    EXPECT_EQ(watch.get(), pack) << "its step load still reads it";
    engine.frames(3);
    EXPECT_NE(engine.assets.getByteArray(dir.file("c.bin")), nullptr);
    // Done inflating, the pack the queue let go of is freed.
    engine.frames(3);
    EXPECT_EQ(watch.get(), nullptr);
}

TEST_F(PackLoadingTest, CorruptPacksFailCleanly)
{
    std::vector<uint8_t> good = threeFilePack().bytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 5)});
    PackWriter negative;
    negative.add("a.ini", "[a]");
    negative.appendU32(0xfffffff0u);
    cases.push_back({"negative length", negative.bytes()});

    int n = 0;
    for (const Case& c : cases) {
        std::string url = writePack("bad" + std::to_string(n++) + ".pack", c.bytes);
        Recorder done, failed;
        engine.assets.loadFile(url, done.fn());
        engine.assets.setFailureListener(url, failed.fn());
        testing::internal::CaptureStdout();
        engine.frames(3);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "IO_ERROR: " + url + "\n") << c.what;
        EXPECT_TRUE(done.calls.empty()) << c.what;
        EXPECT_EQ(failed.calls.size(), 1u) << c.what;
        EXPECT_EQ(engine.assets.getPackFile(url), nullptr) << c.what;
        EXPECT_FALSE(engine.assets.isPending(url)) << c.what;
        EXPECT_FALSE(engine.assets.isPending(dir.file("a.ini"))) << c.what;
    }
}

TEST_F(PackLoadingTest, RecordThatDoesNotInflateFailsAloneAndThePackGoesOn)
{
    PackWriter w;
    w.add("a.ini", "[a]\r\n");
    std::string name = "broken.bin";
    w.appendU32(uint32_t(name.size()));
    w.appendRaw(std::vector<uint8_t>(name.begin(), name.end()));
    w.appendU32(6);
    w.appendRaw({0x78, 0x9c, 1, 2, 3, 4});
    w.add("c.bin", "ccc");
    std::string url = writePack("p.pack", w.bytes());

    Recorder done, loaded, brokenDone, brokenFailed;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    pack->addEventListener(QXObjEvent::OBJ_LOADED, loaded.fn());
    engine.assets.loadFile(dir.file(name), brokenDone.fn());
    engine.assets.setFailureListener(dir.file(name), brokenFailed.fn());

    testing::internal::CaptureStdout();
    engine.frames(5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IO_ERROR: " + dir.file(name) + " (damaged)\n");
    EXPECT_TRUE(brokenDone.calls.empty());
    EXPECT_EQ(brokenFailed.calls.size(), 1u);
    EXPECT_FALSE(engine.assets.isPending(dir.file(name)));
    EXPECT_NE(engine.assets.getByteArray(dir.file("c.bin")), nullptr);
    EXPECT_EQ(loaded.calls.size(), 1u);
}

TEST_F(PackLoadingTest, RecordsKeepThePlatformsInflateCap)
{
    // The same setting that bounds the platform's uncompress bounds pack
    // records: a small pack cannot expand past it.
    struct CapGuard {
        CapGuard() { setenv("QX_INFLATE_LIMIT_MB", "1", 1); }
        ~CapGuard() { unsetenv("QX_INFLATE_LIMIT_MB"); }
    } cap;
    PackWriter w;
    w.add("small.bin", std::string(512 << 10, 's'));
    w.add("large.bin", std::string(2 << 20, 'l'));
    ASSERT_LT(w.bytes().size(), 64u << 10);
    std::string url = writePack("p.pack", w.bytes());

    Recorder done, smallDone, largeDone, largeFailed;
    ASSERT_NE(loadPack(url, done), nullptr);
    engine.assets.loadFile(dir.file("small.bin"), smallDone.fn());
    engine.assets.loadFile(dir.file("large.bin"), largeDone.fn());
    engine.assets.setFailureListener(dir.file("large.bin"), largeFailed.fn());
    testing::internal::CaptureStdout();
    engine.frames(5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "IO_ERROR: " + dir.file("large.bin") + " (a record inflates to at most 1048576 bytes)\n");
    ASSERT_EQ(smallDone.calls.size(), 1u);
    EXPECT_TRUE(largeDone.calls.empty());
    EXPECT_EQ(largeFailed.calls.size(), 1u);
    const QXByteArray* small = engine.assets.getByteArray(dir.file("small.bin"));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getLength(), 512u << 10);
}

// A record's output grew by half at a time and was then copied into the
// file's bytes: near the inflate limit the record peaked at twice its size
// in live bytes. It is now counted first and inflated into the file's own
// bytes, so a record costs its size once, and one past the limit nothing.
TEST_F(PackLoadingTest, ARecordCostsItsOwnSizeOnce)
{
    if (!PeakLiveBytes::available())
        GTEST_SKIP() << "live bytes are counted by the sanitizer's allocator";
    struct CapGuard {
        CapGuard() { setenv("QX_INFLATE_LIMIT_MB", "16", 1); }
        ~CapGuard() { unsetenv("QX_INFLATE_LIMIT_MB"); }
    } cap;
    QXAssets::STEP_LOADED = false;
    // Records of one letter inflate a thousand times what they hold: the
    // ratio is set aside, so that the inflate limit alone decides.
    engine.assets.limits.inflateRatio = uint64_t(1) << 16;
    constexpr size_t kRecord = size_t(15) << 20;
    PackWriter w;
    w.add("near.bin", std::string(kRecord, 'n'));
    w.add("past.bin", std::string(size_t(17) << 20, 'p'));
    std::string url = writePack("p.pack", w.bytes());
    Recorder done;
    testing::internal::CaptureStdout();
    PeakLiveBytes::reset();
    QXPackFile* pack = loadPack(url, done);
    const size_t peak = PeakLiveBytes::get();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(pack, nullptr);
    const QXByteArray* near = engine.assets.getByteArray(dir.file("near.bin"));
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->getLength(), kRecord);
    EXPECT_EQ(engine.assets.getByteArray(dir.file("past.bin")), nullptr);
    EXPECT_EQ(out, "IO_ERROR: " + dir.file("past.bin") + " (a record inflates to at most 16777216 bytes)\n");
    std::printf("pack of a 15 MB record and a 17 MB one (limit 16 MB): peak %.1f MB\n", peak / 1048576.0);
    EXPECT_LT(peak, kRecord + (size_t(2) << 20));
}

TEST_F(PackLoadingTest, ScriptPackArrivesRawAndUnwraps)
{
    PackWriter w;
    w.add("main.lua", "return 1");
    std::vector<uint8_t> wrapped;
    ASSERT_TRUE(ScriptPackWrap::wrap(w.bytes(), wrapped));
    std::string url = writePack("scripts.pack", wrapped);
    Recorder done;
    engine.assets.loadFile(url, done.fn());
    engine.frames(2);
    ASSERT_EQ(done.calls.size(), 1u);
    auto* bytes = static_cast<QXByteArray*>(done.calls[0]);
    EXPECT_EQ(bytes, engine.assets.getByteArray(url));
    EXPECT_EQ(engine.assets.getPackFile(url), nullptr);
    ASSERT_TRUE(QXAssets::descramblePack(*bytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes->data(), bytes->data() + bytes->getLength()), w.bytes());
}

TEST_F(PackLoadingTest, StartingASecondStepLoadDoesNothing)
{
    std::string url = writePack("p.pack", threeFilePack().bytes());
    Recorder done;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    size_t steps = engine.stepLoader.getSteps().size();
    QXPackStepLoad::start(pack, dir.folder());
    EXPECT_EQ(engine.stepLoader.getSteps().size(), steps);
    EXPECT_EQ(QXPackStepLoad::active.size(), 1u);
}

// Deleting a pack while its step load runs stops the load with it.
TEST_F(PackLoadingTest, DeletingThePackStopsItsStepLoad)
{
    std::string url = writePack("p.pack", threeFilePack().bytes());
    Recorder done;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    delete pack;
    EXPECT_TRUE(QXPackStepLoad::active.empty());
    EXPECT_TRUE(engine.stepLoader.getSteps().empty());
    EXPECT_EQ(engine.assets.getPackFile(url), nullptr);
    engine.frames(3);
}

TEST_F(PackLoadingTest, StartPackIsReadWholeAndNotKept)
{
    PackWriter w;
    w.add("main.lua", "return 1");
    w.add("lib/util.lua", "return 2");
    std::vector<uint8_t> wrapped;
    ASSERT_TRUE(ScriptPackWrap::wrap(w.bytes(), wrapped));
    std::string startPath = dir.file("game/scripts.pack");

    auto bytes = std::make_shared<QXByteArray>();
    bytes->init(uint32_t(wrapped.size()));
    std::copy(wrapped.begin(), wrapped.end(), bytes->data());
    QXPackFile* pack = engine.assets.readStartPack(bytes, startPath);
    ASSERT_NE(pack, nullptr);
    std::string folder = dir.file("game/");
    EXPECT_EQ(pack->getFiles(), (std::vector<std::string>{folder + "main.lua", folder + "lib/util.lua"}));
    EXPECT_EQ(bytesText(engine.assets.getByteArray(folder + "lib/util.lua")), "return 2");
    EXPECT_EQ(engine.assets.getPackFile(startPath), nullptr);
    EXPECT_TRUE(QXPackStepLoad::active.empty());
    EXPECT_EQ(bytes->getPosition(), 0u);
    delete pack;

    auto damaged = std::make_shared<QXByteArray>();
    damaged->init(6);
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine.assets.readStartPack(damaged, startPath), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IO_ERROR: " + startPath + "\n");
}

// Damaged packs of every shape settle: the pack arrives or its failure is
// reported, and no record name is left waiting for ever. Read under the
// sanitizers, any read outside the data would stop the test.
TEST_F(PackLoadingTest, RandomlyDamagedPacksAlwaysSettle)
{
    const std::vector<uint8_t> good = threeFilePack().bytes();
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 120; ++round) {
        QXAssets::STEP_LOADED = (round % 2) == 0;
        std::vector<uint8_t> bytes = good;
        for (int flips = 1 + int(next() % 4); flips > 0; --flips)
            bytes[next() % bytes.size()] = uint8_t(next());
        if (next() % 3 == 0)
            bytes.resize(next() % bytes.size() + 1);
        std::string url = writePack("r" + std::to_string(round) + ".pack", bytes);

        Recorder done, failed;
        engine.assets.loadFile(url, done.fn());
        engine.assets.setFailureListener(url, failed.fn());
        testing::internal::CaptureStdout();
        engine.frames(40);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(done.calls.size() + failed.calls.size(), 1u) << "round " << round;
        EXPECT_FALSE(engine.assets.isPending(url));
        if (!done.calls.empty()) {
            auto* pack = static_cast<QXPackFile*>(done.calls[0]);
            EXPECT_TRUE(QXPackStepLoad::active.empty()) << "round " << round;
            for (const std::string& name : pack->getFiles())
                EXPECT_FALSE(engine.assets.isPending(name)) << name;
        }
        for (auto& [name, config] : engine.assets.configFiles)
            delete config;
        engine.assets.configFiles.clear();
        engine.assets.LineTexts.clear();
        engine.assets.ByteArrays.clear();
    }
}

// What the pack's listener for one of its files is handed is never taken
// for the texture or mesh it asked for: a texture alias that stands for a
// text file hands it a config file, and with RES_PUSH on while the pack
// inflates it is handed raw bytes. It used to raise the count of whatever
// came, writing into a config file or into a byte array's url.
TEST_F(PackLoadingTest, ThePacksListenerLooksItsFileUpByKind)
{
    for (bool stepLoaded : {false, true}) {
        SCOPED_TRACE(stepLoaded ? "step loaded" : "inflated on arrival");
        QXAssets::STEP_LOADED = stepLoaded;
        const std::string folder = dir.folder();
        PackWriter w;
        w.add("a.ini", "[default]\r\nx=1\r\n");
        w.add("x.png", "X-PIXELS");
        // The pack asks for "x.png" as a texture: the alias sends it to the
        // config file.
        engine.assets.setTextureAlias(folder + "a.ini", folder + "x.png");
        Recorder done;
        const size_t made = textures.size();
        QXPackFile* pack = loadPack(writePack(stepLoaded ? "alias-step.pack" : "alias.pack", w.bytes()), done);
        ASSERT_NE(pack, nullptr);
        engine.frames(4);
        QXConfigFile* config = engine.assets.getConfigFile(folder + "a.ini");
        ASSERT_NE(config, nullptr);
        EXPECT_STREQ(config->getItemVal("default", "x"), "1");
        ASSERT_EQ(textures.size(), made + 1);
        EXPECT_EQ(textures.back()->refCount, 1) << "the pack asked for the alias, which names no texture";
        pack->dispose();
        EXPECT_EQ(textures.back()->refCount, 1);
        engine.assets.textureAliases.clear();
        engine.assets.removeResource(folder + "a.ini");
        engine.assets.removeResource(folder + "x.png");
    }

    // RES_PUSH switched on while the pack inflates step by step.
    QXAssets::STEP_LOADED = true;
    std::string url = writePack("push.pack", threeFilePack().bytes());
    const std::string png = dir.file("img/b.png");
    Recorder done, later;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    QXAssets::RES_PUSH = true;
    engine.frames(6);
    QXAssets::RES_PUSH = false;
    const QXByteArray* bytes = engine.assets.getByteArray(png);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->resUrl, png) << "nothing wrote into the bytes";
    const size_t made = textures.size();
    engine.assets.loadFile(png, later.fn());
    ASSERT_EQ(later.calls.size(), 1u) << "a later load of the same file completes";
    ASSERT_EQ(textures.size(), made + 1) << "raw bytes built nothing before";
    EXPECT_EQ(later.calls[0], textures.back().get());
    EXPECT_EQ(textures.back()->refCount, 1);
}

// What one pack inflates to, and what the queue keeps, are bounded in total:
// past either bound a record fails as a damaged one does (its failure
// listeners are called, the pack goes on) instead of asking for the memory.
TEST_F(PackLoadingTest, WhatAPackInflatesToAndWhatTheQueueKeepsAreBounded)
{
    struct Case {
        const char* what;
        uint64_t packBytes;
        uint64_t keptBytes;
        const char* why;
    };
    const Case cases[] = {
        {"one pack's files", 10000, uint64_t(1) << 30, "its pack's files would pass 10000 bytes"},
        {"every kept file", uint64_t(1) << 30, 10000, "the files held decoded would pass "},
    };
    for (const Case& c : cases) {
        for (bool stepLoaded : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (stepLoaded ? ", step loaded" : ", inflated on arrival"));
            QXAssets::STEP_LOADED = stepLoaded;
            PackWriter w;
            for (int i = 0; i < 5; ++i)
                w.add("r" + std::to_string(i) + ".bin", std::string(4000, char('a' + i)));
            std::string url = writePack(stepLoaded ? "bounded-step.pack" : "bounded.pack", w.bytes());
            // The pack is kept too, at what registering its records costs:
            // keptBytes is the room its records have besides.
            const uint64_t kept = c.keptBytes + AssetKind::builtBytesPerByte(".pack") * w.bytes().size();
            engine.assets.limits.packBytes = c.packBytes;
            engine.assets.limits.keptBytes = kept;
            Recorder done, failed;
            for (int i = 2; i < 5; ++i)
                engine.assets.setFailureListener(dir.file("r" + std::to_string(i) + ".bin"), failed.fn());
            testing::internal::CaptureStdout();
            QXPackFile* pack = loadPack(url, done);
            ASSERT_NE(pack, nullptr);
            engine.frames(8);
            const std::string out = testing::internal::GetCapturedStdout();
            for (int i = 0; i < 2; ++i)
                EXPECT_NE(engine.assets.getByteArray(dir.file("r" + std::to_string(i) + ".bin")), nullptr) << i;
            for (int i = 2; i < 5; ++i) {
                const std::string name = dir.file("r" + std::to_string(i) + ".bin");
                EXPECT_EQ(engine.assets.getByteArray(name), nullptr) << i;
                EXPECT_FALSE(engine.assets.isPending(name)) << i;
                EXPECT_NE(out.find("IO_ERROR: " + name + " ("), std::string::npos) << out;
            }
            const std::string why =
                c.keptBytes < c.packBytes ? std::string(c.why) + std::to_string(kept) + " bytes" : c.why;
            EXPECT_NE(out.find(why), std::string::npos) << out;
            EXPECT_EQ(failed.calls.size(), 3u);
            EXPECT_EQ(pack->inflatedBytes(), 8000u);
            EXPECT_LE(engine.assets.ByteArrays.totalBytes(), kept);
            engine.assets.removeResource(url);
            delete pack;
            engine.assets.ByteArrays.clear();
        }
    }

    // A file that arrives whole is bounded by what the queue keeps too.
    engine.assets.limits = QXAssets::Limits();
    engine.assets.limits.keptBytes = 100;
    std::string big = dir.file("big.bin");
    writeFile(big, std::vector<uint8_t>(200, 'b'));
    Recorder done, failed;
    engine.assets.loadFile(big, done.fn());
    engine.assets.setFailureListener(big, failed.fn());
    testing::internal::CaptureStdout();
    engine.frames(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "IO_ERROR: " + big + " (the files held decoded would pass 100 bytes)\n");
    EXPECT_TRUE(done.calls.empty());
    EXPECT_EQ(failed.calls.size(), 1u);
    EXPECT_EQ(engine.assets.getByteArray(big), nullptr);
}

// What the queue holds is charged at what each kind builds of a kept byte,
// not at the bytes alone: a handful of small files that build a hundred
// times their size must not add up past the one total. Three files of one
// kind, each 12,000 bytes, under a total of 500,000: raw bytes all fit; a
// text (16 bytes a byte) keeps two; a document (24) keeps one. The same
// holds for records of a pack.
TEST_F(PackLoadingTest, KeptFilesAreChargedWhatTheirKindBuilds)
{
    struct Case {
        const char* ext;
        size_t kept;
    };
    const Case cases[] = {{".bin", 3}, {".txt", 2}, {".xml", 1}};
    constexpr size_t kSize = 12000;
    const std::string line = "the files held decoded would pass 500000 bytes";
    auto contents = [](const std::string& ext, int i) {
        std::string text = ext == ".xml" ? "<r>" : ext == ".txt" ? "[s]\n" : "";
        while (text.size() < kSize - 4)
            text += ext == ".txt" ? "k" + std::to_string(i) + "=v\n" : "<a/>";
        text.resize(kSize - 4, ' ');
        return text + (ext == ".xml" ? "</r>" : "    ");
    };
    for (const Case& c : cases) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(std::string(c.ext) + (packed ? " in a pack" : " as files"));
            QXAssets::STEP_LOADED = false;
            engine.assets.limits.keptBytes = 500000;
            PackWriter w;
            std::vector<std::string> urls;
            Recorder done, failed;
            for (int i = 0; i < 3; ++i) {
                const std::string name = "k" + std::to_string(i) + c.ext;
                urls.push_back(dir.file(name));
                if (packed)
                    w.add(name, contents(c.ext, i));
                else
                    writeFile(urls.back(), contents(c.ext, i));
            }
            testing::internal::CaptureStdout();
            QXPackFile* pack = nullptr;
            if (packed) {
                Recorder packDone;
                pack = loadPack(writePack(std::string("charged") + c.ext + ".pack", w.bytes()), packDone);
                ASSERT_NE(pack, nullptr);
            }
            for (const std::string& url : urls) {
                engine.assets.loadFile(url, done.fn());
                engine.assets.setFailureListener(url, failed.fn());
            }
            engine.frames(8);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(done.calls.size(), c.kept) << out;
            EXPECT_EQ(failed.calls.size(), 3 - c.kept) << out;
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(engine.assets.getByteArray(urls[i]) != nullptr, i < c.kept) << i;
                EXPECT_EQ(out.find("IO_ERROR: " + urls[i] + " (" + line + ")") != std::string::npos, i >= c.kept)
                    << out;
            }
            EXPECT_LE(engine.assets.ByteArrays.totalBytes(), 500000u);
            for (const std::string& url : urls)
                engine.assets.removeResource(url);
            if (pack) {
                engine.assets.removeResource(pack->getUrl());
                delete pack;
            }
            engine.frames(1);
            engine.assets.ByteArrays.clear();
        }
    }
}

// Packs inside packs, inflated on arrival, complete inside the completion of
// the pack that holds them: past a few levels the next one waits for a load
// step instead of going one stack level deeper per pack.
TEST_F(PackLoadingTest, NestedPacksInflatedOnArrivalDoNotNestWithoutBound)
{
    QXAssets::STEP_LOADED = false;
    constexpr int kDepth = 40;
    PackWriter inner;
    inner.add("leaf.ini", "[leaf]\r\n");
    std::vector<uint8_t> bytes = inner.bytes();
    for (int level = kDepth - 1; level >= 1; --level) {
        PackWriter outer;
        outer.add("n" + std::to_string(level) + ".pack", bytes.data(), bytes.size());
        bytes = outer.bytes();
    }
    std::string url = writePack("n0.pack", bytes);
    Recorder done;
    ASSERT_NE(loadPack(url, done), nullptr);
    EXPECT_LE(QXAssets::kMostNestedCompletions, kDepth);
    EXPECT_GT(engine.assets.deferredCompletions(), 0);
    engine.frames(kDepth);
    EXPECT_EQ(engine.assets.deferredCompletions(), 0);
    EXPECT_NE(engine.assets.getConfigFile(dir.file("leaf.ini")), nullptr);
    EXPECT_EQ(engine.assets.PackFiles.size(), size_t(kDepth));
}

// The step load is the OBJ_LOADED event's target, and deletes itself right
// after that dispatch: a listener (a script holding the target) can neither
// free it nor dispose of it there (it was freed twice before). The pack
// itself may go from that listener, as from one of its records' listeners.
TEST_F(PackLoadingTest, TheStepLoadIsTheEnginesAndThePackMayGoFromItsListeners)
{
    std::string url = writePack("p.pack", threeFilePack().bytes());
    Recorder done;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    struct OnLoaded {
        QXAssets* assets;
        std::string url;
        bool refused = false;
        void on(void* arg)
        {
            QXObject* target = static_cast<QXEvent*>(arg)->target;
            refused = !QXLifetime::letGo(target) && !target->isScriptDeletable();
            target->dispose();
            // The queue lets go of the pack, and the listener frees it.
            QXPackFile* pack = assets->getPackFile(url);
            assets->removeResource(url);
            QXLifetime::CallScope inside;
            EXPECT_TRUE(QXLifetime::letGo(pack));
        }
    } onLoaded{&engine.assets, url};
    QXWeakRef<QXPackFile> watch(pack);
    pack->addEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromMethod(&onLoaded, &OnLoaded::on));
    engine.frames(4);
    EXPECT_TRUE(onLoaded.refused);
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_TRUE(QXPackStepLoad::active.empty());
    EXPECT_TRUE(engine.stepLoader.getSteps().empty());
    EXPECT_EQ(QXLifetime::pending(), 0);

    // A record's listener deletes the pack while it is being inflated: the
    // step load ends quietly at its next step.
    PackWriter second;
    second.add("d.ini", "[d]\r\n");
    second.add("e.bin", "e");
    url = writePack("q.pack", second.bytes());
    Recorder again;
    pack = loadPack(url, again);
    ASSERT_NE(pack, nullptr);
    watch = pack;
    struct OnRecord {
        QXAssets* assets;
        std::string url;
        void on(void*)
        {
            QXPackFile* pack = assets->getPackFile(url);
            assets->removeResource(url);
            EXPECT_TRUE(QXLifetime::letGo(pack));
        }
    } onRecord{&engine.assets, url};
    Recorder later;
    engine.assets.loadFile(dir.file("d.ini"), QXFunction::fromMethod(&onRecord, &OnRecord::on));
    engine.assets.loadFile(dir.file("e.bin"), later.fn());
    engine.frames(4);
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_TRUE(QXPackStepLoad::active.empty());
    EXPECT_TRUE(engine.stepLoader.getSteps().empty());
    EXPECT_TRUE(later.calls.empty()) << "records after the pack went are not read";
}

// A record inflates to at most 64 bytes per byte it holds plus an
// allowance, as a download may per byte received; what records make past
// that ratio comes from one allowance all kept files share, so a pack of
// many small records of a megabyte each does not get it again for each one.
// Past either, the record fails with its failure listeners and a line that
// names the bound; the pack goes on.
TEST_F(PackLoadingTest, ARecordInflatesWithinWhatItHoldsAndTheAllowanceIsShared)
{
    const QXAssets::Limits limits;
    for (bool stepLoaded : {false, true}) {
        SCOPED_TRACE(stepLoaded ? "step loaded" : "inflated on arrival");
        QXAssets::STEP_LOADED = stepLoaded;
        PackWriter w;
        const std::string text = randomLetters(200000);
        w.add("text.bin", text);
        w.add("bomb.bin", std::string(size_t(16) << 20, '\0'));
        for (int i = 0; i < 6; ++i)
            w.add("m" + std::to_string(i) + ".bin", std::string(size_t(1) << 20, char('0' + i)));
        w.add("after.ini", "[after]\r\n");
        const std::string url = writePack(stepLoaded ? "step.pack" : "whole.pack", w.bytes());
        Recorder done, failed;
        for (const char* name : {"bomb.bin", "m4.bin", "m5.bin"})
            engine.assets.setFailureListener(dir.file(name), failed.fn());
        testing::internal::CaptureStdout();
        QXPackFile* pack = loadPack(url, done);
        ASSERT_NE(pack, nullptr);
        engine.pumpUntil([&] { return engine.stepLoader.getSteps().empty(); });
        const std::string out = testing::internal::GetCapturedStdout();

        const QXByteArray* kept = engine.assets.getByteArray(dir.file("text.bin"));
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(bytesText(kept), text);
        EXPECT_NE(
            out.find("IO_ERROR: " + dir.file("bomb.bin") + " (it inflates past 64 bytes per byte it holds, plus " +
                     std::to_string(limits.inflateAllowance) + ")\n"),
            std::string::npos)
            << out;
        // Each megabyte record holds about a kilobyte and makes some 980 KB
        // past the ratio: four fit the shared allowance, the fifth does not.
        for (int i = 0; i < 4; ++i)
            EXPECT_NE(engine.assets.getByteArray(dir.file("m" + std::to_string(i) + ".bin")), nullptr) << i;
        for (const char* name : {"bomb.bin", "m4.bin", "m5.bin"}) {
            EXPECT_EQ(engine.assets.getByteArray(dir.file(name)), nullptr) << name;
            EXPECT_FALSE(engine.assets.isPending(dir.file(name))) << name;
        }
        for (const char* name : {"m4.bin", "m5.bin"})
            EXPECT_NE(
                out.find("IO_ERROR: " + dir.file(name) + " (it inflates past 64 bytes per byte it holds, plus the "),
                std::string::npos)
                << out;
        EXPECT_NE(out.find(" all files held share)"), std::string::npos) << out;
        EXPECT_EQ(failed.calls.size(), 3u);
        EXPECT_LE(engine.assets.ByteArrays.beyondRatioBytes(), limits.sharedAllowance);
        EXPECT_NE(engine.assets.getConfigFile(dir.file("after.ini")), nullptr) << "the pack goes on";
        engine.assets.removeResource(url);
        delete pack;
        engine.assets.ByteArrays.clear();
    }
}

// A record is inflated a slice per unit of load work, counted and then
// filled: a large one is spread over many units (and so over frames) instead
// of stopping one frame for the whole of it.
TEST_F(PackLoadingTest, ALargeRecordIsInflatedASliceAUnit)
{
    constexpr size_t kRecord = size_t(6) << 20;
    PackWriter w;
    const std::string text = randomLetters(kRecord);
    w.add("big.bin", text);
    w.add("after.ini", "[after]\r\n");
    const std::string url = writePack("p.pack", w.bytes());
    Recorder done, loaded, big;
    QXPackFile* pack = loadPack(url, done);
    ASSERT_NE(pack, nullptr);
    pack->addEventListener(QXObjEvent::OBJ_LOADED, loaded.fn());
    engine.assets.loadFile(dir.file("big.bin"), big.fn());

    // The record's block is taken on a thread of its own: the units while
    // it is taken do nothing, and the loop goes on until it is there.
    int units = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (big.calls.empty() && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(engine.stepLoader.loadStep());
        ++units;
        if (units == 1) {
            EXPECT_TRUE(engine.assets.isPending(dir.file("big.bin"))) << "a slice is not the whole record";
        }
        std::this_thread::yield();
    }
    ASSERT_EQ(big.calls.size(), 1u);
    EXPECT_EQ(bytesText(static_cast<QXByteArray*>(big.calls[0])), text);
    // Counted a slice a unit, then filled a slice a unit.
    EXPECT_GE(units, int(2 * kRecord / QXPackStepLoad::kSliceBytes));
    EXPECT_TRUE(loaded.calls.empty());
    engine.pumpUntil([&] { return !loaded.calls.empty(); });
    EXPECT_EQ(loaded.calls.size(), 1u);
    EXPECT_NE(engine.assets.getConfigFile(dir.file("after.ini")), nullptr);

    // A pack deleted while its record's block is being taken goes at once;
    // the block goes with it once taken, and nothing arrives.
    const std::string second = dir.file("sub/p.pack");
    fs::create_directories(dir.file("sub"));
    fs::copy_file(url, second);
    Recorder secondDone, secondBig;
    QXPackFile* doomed = loadPack(second, secondDone);
    ASSERT_NE(doomed, nullptr);
    engine.assets.loadFile(dir.file("sub/big.bin"), secondBig.fn());
    for (size_t i = 0; i < kRecord / QXPackStepLoad::kSliceBytes + 1; ++i)
        ASSERT_TRUE(engine.stepLoader.loadStep());
    engine.assets.removeResource(second);
    delete doomed;
    engine.frames(3);
    EXPECT_TRUE(secondBig.calls.empty());
    EXPECT_TRUE(engine.stepLoader.getSteps().empty());
}
