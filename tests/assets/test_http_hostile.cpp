// The hostile-server sweep: the local server plays every broken or hostile
// answer (http_server.py, /hostile/<case>/<n>) to the whole asset queue at
// once. Each url must either deliver its whole file or call its failure
// listener; only whole files reach the cache; what a response inflates to is
// bounded while it comes; every slot comes back and the next url loads.
// QX_HOSTILE_LONG=1 (tools/hostile-http.sh) plays every case at more sizes
// and rounds.
#include "tests/assets/AssetsTestSupport.h"
#include "tests/assets/LocalHttpServer.h"

#include "assets/HttpDownload.h"
#include "assets/Win32Loader.h"

#include <cstdlib>
#include <iterator>
#include <map>

using namespace assets_test;

namespace {

// The server's body of n bytes: byte i is i % 251.
std::string pattern(size_t n)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = char(i % 251);
    return out;
}

enum class Expect {
    Whole,        // delivers the n bytes
    Half,         // delivers the first n / 2 bytes (the length said so)
    Fail,         // the failure listener, once
    WholeOrFail,  // the protocol leaves it to the client: never anything else
};

struct Case {
    const char* name;
    Expect expect;
    bool bomb = false;  // n is the inflated size, past the body bound
};

const Case kCases[] = {
    {"whole", Expect::Whole},
    {"whole-chunked", Expect::Whole},
    {"whole-gzip", Expect::Whole},
    {"whole-deflate", Expect::Whole},
    {"whole-gzip-chunked", Expect::Whole},
    {"whole-until-close", Expect::Whole},
    {"whole-deflate-raw", Expect::Whole},
    {"whole-gzip-members", Expect::Whole},
    {"whole-gzip-deflate", Expect::Whole},
    {"whole-gzip-padded", Expect::Whole},
    {"whole-chunked-trailer", Expect::Whole},
    {"trickle", Expect::Whole},
    {"cut-length", Expect::Fail},
    {"cut-chunked", Expect::Fail},
    {"cut-chunk-inside", Expect::Fail},
    {"cut-gzip-length", Expect::Fail},
    {"cut-gzip-stream", Expect::Fail},
    {"cut-deflate-stream", Expect::Fail},
    {"cut-gzip-chunked", Expect::Fail},
    {"cut-gzip-until-close", Expect::Fail},
    {"gzip-no-trailer", Expect::Fail},
    {"gzip-bad-crc", Expect::Fail},
    {"gzip-garbage", Expect::Fail},
    {"deflate-trailing", Expect::Fail},
    {"gzip-padded-then-junk", Expect::Fail},
    {"partial-206", Expect::Fail},
    {"encoding-unknown", Expect::Fail},
    {"encoding-three", Expect::Fail},
    {"length-short", Expect::Half},
    {"length-overflow", Expect::Fail},
    {"length-huge", Expect::Fail},
    {"length-negative", Expect::WholeOrFail},
    {"length-junk", Expect::Fail},
    {"length-max", Expect::Fail},
    {"chunk-size-overflow", Expect::Fail},
    {"length-twice-differ", Expect::Fail},
    {"length-twice-same", Expect::Whole},
    {"length-and-chunked", Expect::WholeOrFail},
    {"encoding-twice", Expect::Whole},
    {"status-twice", Expect::WholeOrFail},
    {"empty-200", Expect::Fail},
    {"no-content-204", Expect::Fail},
    {"http09", Expect::Fail},
    {"redirect-loop", Expect::Fail},
    {"redirect-file", Expect::Fail},
    {"header-flood", Expect::WholeOrFail},
    {"bomb-gzip", Expect::Fail, true},
    {"bomb-deflate-chunked", Expect::Fail, true},
    {"bomb-empty-members", Expect::Fail, true},
    {"bomb-endless", Expect::Fail, true},
    {"stall-headers", Expect::Fail},
    {"stall-body", Expect::Fail},
};

const char* expectName(Expect e)
{
    switch (e) {
    case Expect::Whole:
        return "whole";
    case Expect::Half:
        return "half";
    case Expect::Fail:
        return "fail";
    case Expect::WholeOrFail:
        return "whole or fail";
    }
    return "";
}

class HttpHostileTest : public ::testing::Test {
protected:
    HttpHostileTest()
    {
        server = std::make_unique<LocalHttpServer>(dir.file("www"), dir.file("port"));
        mSettings = Win32Loader::httpSettings;
        Win32Loader::httpSettings.connectTimeoutMs = 2000;
        Win32Loader::httpSettings.totalTimeoutMs = 1500;
        Win32Loader::httpSettings.maxBodyBytes = kBodyBound;
        QXAssets::RES_CACHE = true;
    }
    ~HttpHostileTest() override { Win32Loader::httpSettings = mSettings; }

    void SetUp() override
    {
        fs::create_directories(dir.file("www"));
        ASSERT_TRUE(server->ok()) << "test HTTP server did not start";
    }

    static constexpr size_t kBodyBound = size_t(1) << 20;

    StaticSettingsGuard settings;
    TempFolder dir{kTempParent};
    std::unique_ptr<LocalHttpServer> server;
    HttpDownload::Settings mSettings;
};

struct Outcome {
    std::vector<std::string> delivered;
    int failures = 0;
    void done(void* arg) { delivered.push_back(bytesText(static_cast<QXByteArray*>(arg))); }
    void failed(void*) { ++failures; }
};

}  // namespace

TEST_F(HttpHostileTest, EveryAnswerDeliversTheWholeFileOrFailsAndGivesItsSlotBack)
{
    const bool longForm = std::getenv("QX_HOSTILE_LONG") != nullptr;
    std::vector<size_t> sizes = {50000};
    std::vector<int> loaderCounts = {int(std::size(kCases))};
    if (longForm) {
        sizes = {1, 2, 1000, 50000, 700000};
        loaderCounts = {1, 8, 64};
        // The server compresses the larger bodies slowly.
        Win32Loader::httpSettings.totalTimeoutMs = 5000;
    }
    int played = 0;
    for (int loaders : loaderCounts) {
        for (size_t n : sizes) {
            Engine engine(dir.folder() + "data-" + std::to_string(loaders) + "-" + std::to_string(n) + "/");
            ASSERT_TRUE(engine.assets.setLoaderCount(loaders));
            std::map<std::string, Outcome> outcomes;
            std::map<std::string, const Case*> cases;
            for (const Case& c : kCases) {
                // A short trickle, so that it ends within the time-out.
                size_t size = c.bomb ? kBodyBound * 8 : std::string(c.name) == "trickle" ? std::min<size_t>(n, 200) : n;
                std::string url = server->url("/hostile/" + std::string(c.name) + "/" + std::to_string(size) + "?" +
                                              std::to_string(loaders));
                cases[url] = &c;
                Outcome& o = outcomes[url];
                engine.assets.loadFile(url, QXFunction::fromMethod(&o, &Outcome::done));
                engine.assets.setFailureListener(url, QXFunction::fromMethod(&o, &Outcome::failed));
            }
            testing::internal::CaptureStdout();
            bool settled = engine.pumpUntil(
                [&] {
                    for (auto& [url, o] : outcomes)
                        if (o.delivered.empty() && o.failures == 0)
                            return false;
                    return true;
                },
                longForm ? 600000 : 60000);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(settled) << loaders << " loaders, " << n << " bytes";

            for (auto& [url, o] : outcomes) {
                const Case& c = *cases[url];
                size_t size = c.bomb ? 0 : std::string(c.name) == "trickle" ? std::min<size_t>(n, 200) : n;
                std::string context = std::string(c.name) + " (" + expectName(c.expect) + ") n=" + std::to_string(n) +
                                      " loaders=" + std::to_string(loaders);
                EXPECT_EQ(o.delivered.size() + size_t(o.failures), 1u) << context;
                bool whole = o.delivered.size() == 1 && o.delivered[0] == pattern(size);
                bool half = o.delivered.size() == 1 && o.delivered[0] == pattern(size / 2);
                // In the long form the server compresses dozens of large
                // bodies at once and may pass the time-out: a failure then
                // is the loader's right answer to a slow server.
                const bool slowServer = longForm && o.failures == 1;
                switch (c.expect) {
                case Expect::Whole:
                    EXPECT_TRUE(whole || slowServer) << context;
                    break;
                case Expect::Half:
                    // Half of one byte is an empty body, which fails.
                    EXPECT_TRUE(size / 2 == 0 ? o.failures == 1 : half || slowServer) << context;
                    break;
                case Expect::Fail:
                    EXPECT_EQ(o.failures, 1) << context;
                    break;
                case Expect::WholeOrFail:
                    EXPECT_TRUE(whole || o.failures == 1) << context;
                    break;
                }
                // Only what was delivered is cached, byte for byte, and only
                // when it did not need the shared allowance past the ratio
                // (a body inflated from far less is fetched again next run).
                QXByteArray* cached = engine.cache.get(url, 0);
                if (o.delivered.size() == 1 && engine.assets.ByteArrays.beyondRatioOf(url) == 0) {
                    ASSERT_NE(cached, nullptr) << context;
                    EXPECT_EQ(bytesText(cached), o.delivered[0]) << context;
                } else {
                    EXPECT_EQ(cached, nullptr) << context;
                }
                delete cached;
                ++played;
            }
            engine.frames(2);
            for (const LoaderSlot& slot : engine.assets.loaderSlots)
                EXPECT_FALSE(slot.busy) << "a slot did not come back: " << slot.request.url;
            EXPECT_EQ(HttpDownload::heldBytes(), 0u);

            // The next url loads.
            Outcome next;
            std::string url = server->url("/hostile/whole/" + std::to_string(n) + "?next");
            engine.assets.loadFile(url, QXFunction::fromMethod(&next, &Outcome::done));
            engine.assets.setFailureListener(url, QXFunction::fromMethod(&next, &Outcome::failed));
            EXPECT_TRUE(engine.pumpUntil([&] { return !next.delivered.empty() || next.failures > 0; }, 10000));
            EXPECT_EQ(next.delivered, std::vector<std::string>{pattern(n)});
        }
    }
    std::printf("hostile answers played: %d\n", played);
}

// What running transfers hold together is bounded: a body that would pass
// the bound fails while it comes, and a length past the body bound fails
// before any byte of it is kept.
TEST_F(HttpHostileTest, BodiesAreBoundedBeforeTheyAreBuilt)
{
    struct Probe {
        std::string path;
        size_t maxBody;
        size_t maxHeld;
        bool ok;
        const char* error;
    };
    const Probe probes[] = {
        {"/hostile/whole/200000", kBodyBound, kBodyBound, true, ""},
        {"/hostile/whole/200000", 100000, kBodyBound, false, "the announced length passes 100000 bytes"},
        {"/hostile/whole-chunked/200000", 100000, kBodyBound, false, "the body passes 100000 bytes"},
        {"/hostile/bomb-gzip/8000000", kBodyBound, 8 * kBodyBound, false, "the body passes 1048576 bytes"},
        {"/hostile/whole-chunked/200000", kBodyBound, 150000, false,
         "the downloads in progress would hold more than 150000 bytes"},
        // What the codings make of the bytes that came, every layer counted.
        {"/hostile/bomb-gzip/8000000", 16 * kBodyBound, 64 * kBodyBound, false,
         "the codings inflate past 64 bytes per byte received, plus 1048576"},
        {"/hostile/bomb-empty-members/64000000", 16 * kBodyBound, 64 * kBodyBound, false,
         "the codings inflate past 64 bytes per byte received, plus 1048576"},
        {"/hostile/text-gzip/2000000", 16 * kBodyBound, 64 * kBodyBound, true, ""},
    };
    for (const Probe& p : probes) {
        HttpDownload::Settings s = Win32Loader::httpSettings;
        s.maxBodyBytes = p.maxBody;
        s.maxHeldBytes = p.maxHeld;
        // None of these stalls: a loaded machine may take its time.
        s.totalTimeoutMs = 20000;
        HttpDownload d;
        d.start(server->url(p.path), s);
        HttpDownload::Outcome out = d.take();
        EXPECT_EQ(out.ok, p.ok) << p.path << " " << out.error;
        EXPECT_EQ(out.error, p.error) << p.path;
        EXPECT_EQ(HttpDownload::heldBytes(), 0u) << p.path;
    }
}

// What a response may inflate to is bounded by its kind (text and documents
// are built at several bytes per byte: far less than a pack or a picture)
// and by what came over the wire (a ratio plus an allowance), under the
// engine's own bounds: a small compressed answer never makes a large file.
TEST_F(HttpHostileTest, WhatAResponseMayInflateToDependsOnItsKindAndOnWhatCame)
{
    Win32Loader::httpSettings.maxBodyBytes = HttpDownload::Settings().maxBodyBytes;
    Win32Loader::httpSettings.totalTimeoutMs = 20000;
    ASSERT_LT(Win32Loader::documentBodyBytes, Win32Loader::httpSettings.maxBodyBytes);
    // A smaller bound for documents, so that the files past it stay small.
    struct DocumentBound {
        size_t kept = Win32Loader::documentBodyBytes;
        ~DocumentBound() { Win32Loader::documentBodyBytes = kept; }
    } restore;
    const size_t documentBytes = size_t(3) << 20;
    Win32Loader::documentBodyBytes = documentBytes;
    writeFile(dir.file("www/big.bin"), pattern(documentBytes + 1));
    const std::string bombOf32MiB = "/hostile/bomb-gzip/" + std::to_string(32 << 20);
    struct Row {
        std::string path;
        const char* kind;
        size_t delivered;  // 0: fails
    };
    const Row rows[] = {
        // Past the documents' bound without any coding: refused at its length.
        {"/files/big.bin", ".txt", 0},
        {"/files/big.bin", ".xml", 0},
        {"/files/big.bin", ".bin", documentBytes + 1},
        // A large text compressed as text compresses.
        {"/hostile/text-gzip/" + std::to_string(documentBytes), ".txt", documentBytes},
        // About 33 KB that inflate to 32 MiB: past the ratio, whatever the kind.
        {bombOf32MiB, ".txt", 0},
        {bombOf32MiB, ".xml", 0},
        {bombOf32MiB, ".bin", 0},
        // Members that inflate to nothing still count as inflated.
        {"/hostile/bomb-empty-members/" + std::to_string(64 << 20), ".bin", 0},
    };
    Engine engine(dir.folder() + "data/");
    ASSERT_TRUE(engine.assets.setLoaderCount(int(std::size(rows))));
    // A document is handed over as one: only the calls are counted, the
    // bytes are read from the queue.
    struct Calls {
        int done = 0;
        int failed = 0;
        void onDone(void*) { ++done; }
        void onFailed(void*) { ++failed; }
    };
    std::vector<Calls> calls(std::size(rows));
    std::vector<std::string> urls;
    for (size_t i = 0; i < std::size(rows); ++i) {
        urls.push_back(server->url(rows[i].path + "?" + std::to_string(i) + rows[i].kind));
        engine.assets.loadFile(urls[i], QXFunction::fromMethod(&calls[i], &Calls::onDone));
        engine.assets.setFailureListener(urls[i], QXFunction::fromMethod(&calls[i], &Calls::onFailed));
    }
    testing::internal::CaptureStdout();
    bool settled = engine.pumpUntil(
        [&] {
            for (const Calls& c : calls)
                if (c.done + c.failed == 0)
                    return false;
            return true;
        },
        60000);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(settled);
    for (size_t i = 0; i < std::size(rows); ++i) {
        std::string context = rows[i].path + " as " + rows[i].kind;
        const QXByteArray* kept = engine.assets.getByteArray(urls[i]);
        EXPECT_EQ(calls[i].done, rows[i].delivered ? 1 : 0) << context;
        EXPECT_EQ(calls[i].failed, rows[i].delivered ? 0 : 1) << context;
        EXPECT_EQ(kept ? kept->getLength() : 0u, rows[i].delivered) << context;
    }
    EXPECT_EQ(HttpDownload::heldBytes(), 0u);
}

// Many small answers, each inflating to a megabyte within what one answer
// may make (64 bytes per byte received plus 1 MiB): what they make past the
// ratio comes from one allowance all kept files share, so only the first few
// are kept and the rest fail with their failure listeners and one line that
// names the total. Letting a kept one go gives its share back; and a file
// that needed the allowance is not served from the disk cache next run,
// where no ratio would hold it.
TEST_F(HttpHostileTest, ManySmallAnswersShareOneInflationAllowance)
{
    Engine engine(dir.folder() + "data/");
    const QXAssets::Limits limits;
    constexpr int kAnswers = 8;
    ASSERT_TRUE(engine.assets.setLoaderCount(kAnswers));
    const std::string megabyte = "/hostile/bomb-gzip/" + std::to_string(1 << 20);
    std::vector<Outcome> outcomes(kAnswers + 1);
    auto ask = [&](int i) {
        const std::string url = server->url(megabyte + "?" + std::to_string(i) + ".bin");
        engine.assets.loadFile(url, QXFunction::fromMethod(&outcomes[i], &Outcome::done));
        engine.assets.setFailureListener(url, QXFunction::fromMethod(&outcomes[i], &Outcome::failed));
        return url;
    };
    auto settled = [&](int from, int to) {
        return engine.pumpUntil(
            [&] {
                for (int i = from; i < to; ++i)
                    if (outcomes[i].delivered.empty() && outcomes[i].failures == 0)
                        return false;
                return true;
            },
            30000);
    };
    std::vector<std::string> urls;
    for (int i = 0; i < kAnswers; ++i)
        urls.push_back(ask(i));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(settled(0, kAnswers));
    const std::string out = testing::internal::GetCapturedStdout();

    const std::string line = " (what the files held inflated past their ratio would pass " +
                             std::to_string(limits.sharedAllowance) + " bytes)\n";
    std::vector<int> kept;
    for (int i = 0; i < kAnswers; ++i) {
        const Outcome& o = outcomes[i];
        if (!o.delivered.empty()) {
            kept.push_back(i);
            EXPECT_EQ(o.delivered[0].size(), size_t(1) << 20) << i;
            EXPECT_EQ(engine.cache.entries().count(urls[i]), 0u) << i;
        } else {
            EXPECT_EQ(o.failures, 1) << i;
            EXPECT_NE(out.find("IO_ERROR: " + urls[i] + line), std::string::npos) << out;
        }
    }
    // Each answer of about a kilobyte makes some 980 KB past the ratio.
    EXPECT_EQ(kept.size(), 4u) << out;
    EXPECT_LE(engine.assets.ByteArrays.beyondRatioBytes(), limits.sharedAllowance);

    ASSERT_FALSE(kept.empty());
    engine.assets.removeResource(urls[kept[0]]);
    ask(kAnswers);
    ASSERT_TRUE(settled(kAnswers, kAnswers + 1));
    EXPECT_EQ(outcomes[kAnswers].delivered.size(), 1u) << "the share given back serves the next answer";
}

// The bodies on their way and the files the queue keeps are one total: a
// download that would pass it is refused while it comes, at once and without
// another attempt; and a file that would pass it while a body is on its way
// is refused too.
TEST_F(HttpHostileTest, BodiesOnTheirWayAndKeptFilesAreOneTotal)
{
    constexpr uint64_t kTotal = 600000;
    const std::string line = " (the files held decoded would pass " + std::to_string(kTotal) + " bytes)\n";
    writeFile(dir.file("local.bin"), std::string(300000, 'l'));

    {
        SCOPED_TRACE("kept files, then a download");
        Engine engine(dir.folder() + "data-a/");
        engine.assets.limits.keptBytes = kTotal;
        ASSERT_TRUE(engine.assets.ByteArrays.put("kept.bin", fileBytes("kept.bin", std::string(400000, 'k'))));
        Outcome o;
        const std::string url = server->url("/hostile/whole/300000?a");
        engine.assets.loadFile(url, QXFunction::fromMethod(&o, &Outcome::done));
        engine.assets.setFailureListener(url, QXFunction::fromMethod(&o, &Outcome::failed));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(engine.pumpUntil([&] { return !o.delivered.empty() || o.failures > 0; }, 20000));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "IO_ERROR: " + url + line);
        EXPECT_EQ(o.failures, 1);
        EXPECT_TRUE(engine.assets.retryQueue.empty());
        EXPECT_EQ(HttpDownload::heldBytes(), 0u);
    }
    {
        SCOPED_TRACE("a body on its way, then a local file");
        Engine engine(dir.folder() + "data-b/");
        engine.assets.limits.keptBytes = kTotal;
        ASSERT_TRUE(engine.assets.setLoaderCount(2));
        Outcome stalled, local;
        // Announces 400,000 bytes, sends half and stays silent: its room is
        // held until the time-out.
        const std::string url = server->url("/hostile/stall-body/400000?b");
        engine.assets.loadFile(url, QXFunction::fromMethod(&stalled, &Outcome::done));
        engine.assets.setFailureListener(url, QXFunction::fromMethod(&stalled, &Outcome::failed));
        ASSERT_TRUE(engine.pumpUntil([] { return HttpDownload::heldBytes() >= 400000; }, 20000));
        engine.assets.loadFile(dir.file("local.bin"), QXFunction::fromMethod(&local, &Outcome::done));
        engine.assets.setFailureListener(dir.file("local.bin"), QXFunction::fromMethod(&local, &Outcome::failed));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(engine.pumpUntil([&] { return !local.delivered.empty() || local.failures > 0; }, 20000));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "IO_ERROR: " + dir.file("local.bin") + line);
        EXPECT_EQ(local.failures, 1);
        engine.assets.dispose();
    }
}
