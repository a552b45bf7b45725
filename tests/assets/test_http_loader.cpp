#include "tests/assets/AssetsTestSupport.h"
#include "tests/assets/LocalHttpServer.h"

#include "assets/HttpDownload.h"
#include "assets/Win32Loader.h"
#include "platform/win32/Win32Platform.h"

using namespace assets_test;

namespace {

class HttpLoaderTest : public ::testing::Test {
protected:
    HttpLoaderTest()
    {
        writeFile(dir.file("www/a.bin"), payload);
        server = std::make_unique<LocalHttpServer>(dir.file("www"), dir.file("port"));
        mSettings = Win32Loader::httpSettings;
        Win32Loader::httpSettings.connectTimeoutMs = 2000;
        Win32Loader::httpSettings.totalTimeoutMs = 700;
    }
    ~HttpLoaderTest() override { Win32Loader::httpSettings = mSettings; }

    void SetUp() override { ASSERT_TRUE(server->ok()) << "test HTTP server did not start"; }

    std::string cacheFolder() const { return dir.folder() + "data/"; }

    // How many times the server saw a path (asked of the server itself).
    int hits(const std::string& path)
    {
        HttpDownload d;
        d.start(server->url("/hits" + path), Win32Loader::httpSettings);
        auto out = d.take();
        return out.ok ? std::stoi(std::string(out.body.begin(), out.body.end())) : -1;
    }

    struct Result {
        std::vector<std::string> delivered;
        int failures = 0;
        std::string printed;
    };

    // Loads a URL through the whole queue and runs frames until it is settled.
    Result load(Engine& engine, const std::string& url)
    {
        Result result;
        struct Listener {
            Result* result;
            void done(void* arg) { result->delivered.push_back(bytesText(static_cast<QXByteArray*>(arg))); }
            void failed(void*) { ++result->failures; }
        } listener{&result};
        engine.assets.loadFile(url, QXFunction::fromMethod(&listener, &Listener::done));
        engine.assets.setFailureListener(url, QXFunction::fromMethod(&listener, &Listener::failed));
        testing::internal::CaptureStdout();
        bool settled = engine.pumpUntil([&] { return !result.delivered.empty() || result.failures > 0; }, 15000);
        result.printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(settled) << url;
        return result;
    }

    StaticSettingsGuard settings;
    TempFolder dir{kTempParent};
    std::string payload = std::string(20000, 'p') + "end";
    std::unique_ptr<LocalHttpServer> server;
    HttpDownload::Settings mSettings;
};

}  // namespace

TEST_F(HttpLoaderTest, DownloadIsCachedAndServedFromTheCacheNextRun)
{
    std::string url = server->url("/files/a.bin");
    {
        Engine engine(cacheFolder());
        Result r = load(engine, url);
        ASSERT_EQ(r.delivered, std::vector<std::string>{payload});
        EXPECT_EQ(r.printed, "");
        EXPECT_EQ(engine.cache.entries().count(url), 1u);
    }
    server->stop();
    Engine engine(cacheFolder());
    Result r = load(engine, url);
    EXPECT_EQ(r.delivered, std::vector<std::string>{payload});

    // A negative version keeps the cache out of the fetch altogether.
    QXAssets::RES_CACHE = true;
    engine.assets.removeResource(url);
    engine.assets.setUrlVersion(url, -1);
    Result offline = load(engine, url);
    EXPECT_TRUE(offline.delivered.empty());
    EXPECT_EQ(offline.failures, 1);
}

TEST_F(HttpLoaderTest, NotFoundIsTriedThreeTimesAndReportedOnce)
{
    std::string url = server->url("/files/missing.bin");
    Engine engine(cacheFolder());
    Result r = load(engine, url);
    EXPECT_TRUE(r.delivered.empty());
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.printed, "IO_ERROR: " + url + "\n");
    EXPECT_EQ(hits("/files/missing.bin"), 3);
    EXPECT_TRUE(engine.cache.entries().empty());
    EXPECT_FALSE(fs::exists(engine.cache.blobPath(1)));

    // Under the pack-mode server base the line leaves the base out.
    Win32Loader::errorLinePrefix = server->url("/");
    Result shortened = load(engine, server->url("/files/other.bin"));
    Win32Loader::errorLinePrefix.clear();
    EXPECT_EQ(shortened.printed, "IO_ERROR: files/other.bin\n");
}

TEST_F(HttpLoaderTest, BadAnswersFailAndAreNeverCached)
{
    struct Case {
        const char* path;
        bool printed;  // the line appears only when no body was ever announced
    };
    const Case cases[] = {
        {"/status/500", true},
        {"/status/403", true},
        {"/short/100", false},
        // A length announced, then a time-out or a close before any byte.
        {"/slow/3", false},
        {"/cut/4", false},
        // No length announced, then a time-out.
        {"/hold/3", true},
    };
    Engine engine(cacheFolder());
    for (const Case& c : cases) {
        std::string url = server->url(c.path);
        auto start = std::chrono::steady_clock::now();
        Result r = load(engine, url);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(r.delivered.empty()) << c.path;
        EXPECT_EQ(r.failures, 1) << c.path;
        EXPECT_EQ(r.printed, c.printed ? "IO_ERROR: " + url + "\n" : "") << c.path;
        EXPECT_EQ(hits(c.path), 3) << c.path;
        EXPECT_LT(seconds, 6.0) << c.path;
        EXPECT_EQ(engine.assets.getByteArray(url), nullptr) << c.path;
    }
    EXPECT_TRUE(engine.cache.entries().empty());
    EXPECT_FALSE(fs::exists(engine.cache.blobPath(1)));
}

TEST_F(HttpLoaderTest, RedirectsAreFollowedAndBodiesWithoutLengthArrive)
{
    Engine engine(cacheFolder());
    for (const char* path : {"/redirect/a.bin", "/chunked/a.bin"}) {
        std::string url = server->url(path);
        Result r = load(engine, url);
        EXPECT_EQ(r.delivered, std::vector<std::string>{payload}) << path;
        EXPECT_EQ(engine.cache.entries().count(url), 1u) << path;
    }
}

TEST_F(HttpLoaderTest, UrlsBeginningWithSlashGoUnderTheBase)
{
    QXAssets::ASSETS_URL = server->url("/files");
    Engine engine(cacheFolder());
    Result r = load(engine, "/a.bin");
    EXPECT_EQ(r.delivered, std::vector<std::string>{payload});
    EXPECT_EQ(engine.cache.entries().count("/a.bin"), 1u);
    EXPECT_EQ(engine.assets.getByteArray("/a.bin")->resUrl, "/a.bin");
}

TEST_F(HttpLoaderTest, NegativeVersionNeitherReadsNorFillsTheCache)
{
    std::string url = server->url("/files/a.bin");
    Engine engine(cacheFolder());
    engine.assets.setUrlVersion(url, -1);
    Result r = load(engine, url);
    EXPECT_EQ(r.delivered, std::vector<std::string>{payload});
    EXPECT_TRUE(engine.cache.entries().empty());
}

// Deleting the loaders mid-download stops the worker; nothing writes into the
// freed loader afterwards (AddressSanitizer would see it).
TEST_F(HttpLoaderTest, DisposingDuringADownloadIsSafeAndQuick)
{
    Win32Loader::httpSettings.totalTimeoutMs = 8000;
    Engine engine(cacheFolder());
    Recorder r;
    engine.assets.loadFile(server->url("/slow/5"), r.fn());
    engine.frames(2);
    ASSERT_TRUE(engine.assets.loaderSlots[0].busy);
    auto start = std::chrono::steady_clock::now();
    engine.assets.dispose();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0);
    engine.frames(2);
    EXPECT_TRUE(r.calls.empty());
}

// Ending the game disposes the queue: with every slot waiting on a server
// that read the request and answers nothing, all transfers stop together,
// not one after another as each notices its cancel.
TEST_F(HttpLoaderTest, DisposingEndsEveryStalledDownloadAtOnce)
{
    Win32Loader::httpSettings.totalTimeoutMs = 20000;
    auto silent = [](int count, int i) { return "/silent/30?" + std::to_string(count) + "-" + std::to_string(i); };
    for (int count : {1, 8}) {
        Engine engine(cacheFolder());
        ASSERT_TRUE(engine.assets.setLoaderCount(count));
        Recorder r;
        for (int i = 0; i < count; ++i)
            engine.assets.loadFile(server->url(silent(count, i)), r.fn());
        engine.pumpUntil([&] {
            for (const LoaderSlot& slot : engine.assets.loaderSlots)
                if (!slot.busy)
                    return false;
            return true;
        });
        // Every transfer is waiting on the server once the server has its
        // request (the first also loaded the transfer module by then).
        auto waitingUntil = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (int i = 0; i < count; ++i) {
            while (hits(silent(count, i)) < 1 && std::chrono::steady_clock::now() < waitingUntil)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        auto start = std::chrono::steady_clock::now();
        engine.assets.dispose();
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 0.5) << count << " stalled downloads";
        engine.frames(2);
        EXPECT_TRUE(r.calls.empty());
    }
}

// Ending while bodies inflate: every step of the inflating looks at the
// cancel, so the transfers stop together at once, not when each has
// inflated what it received. The members inflate to nothing, so the bodies
// hold no memory while they run.
TEST_F(HttpLoaderTest, DisposingEndsEveryInflatingDownloadAtOnce)
{
    Win32Loader::httpSettings.totalTimeoutMs = 60000;
    // Only the cancel may end them here.
    Win32Loader::httpSettings.inflateRatio = size_t(1) << 30;
    const std::string members = "/hostile/bomb-empty-members/" + std::to_string(size_t(4) << 30);
    for (int count : {1, 8}) {
        Engine engine(cacheFolder());
        ASSERT_TRUE(engine.assets.setLoaderCount(count));
        Recorder r;
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(members + "?" + std::to_string(count) + "-" + std::to_string(i));
            engine.assets.loadFile(server->url(paths.back()), r.fn());
        }
        engine.pumpUntil([&] {
            for (const LoaderSlot& slot : engine.assets.loaderSlots)
                if (!slot.busy)
                    return false;
            return true;
        });
        // The server sends the whole compressed body at once; then each
        // worker inflates it for seconds.
        auto askedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (const std::string& path : paths) {
            while (hits(path) < 1 && std::chrono::steady_clock::now() < askedUntil)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto start = std::chrono::steady_clock::now();
        engine.assets.dispose();
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 0.5) << count << " inflating downloads";
        engine.frames(2);
        EXPECT_TRUE(r.calls.empty());
    }
}

// A url's version raised while an answer for the older version is still
// coming: the late answer neither answers the newer request nor takes the
// place of its bytes. Asked for again, the url is served at the new version.
TEST_F(HttpLoaderTest, ALateAnswerForAnOlderVersionNeverServesANewerRequest)
{
    // Late, not timed out.
    Win32Loader::httpSettings.totalTimeoutMs = 6000;
    Engine engine(cacheFolder());
    ASSERT_TRUE(engine.assets.setLoaderCount(2));
    // The first request of each path answers "first" after 1.5 s, every
    // later one "later" at once.
    struct Flow {
        const char* path;
        bool removed;  // the script removed the url before asking again
    };
    for (const Flow& flow : {Flow{"/once-late/1.5?removed", true}, Flow{"/once-late/1.5?pending", false}}) {
        std::string url = server->url(flow.path);
        engine.assets.setUrlVersion(url, 1);
        struct Texts {
            std::vector<std::string> got;
            void on(void* arg) { got.push_back(bytesText(static_cast<QXByteArray*>(arg))); }
        } older;
        engine.assets.loadFile(url, QXFunction::fromMethod(&older, &Texts::on));
        ASSERT_TRUE(engine.pumpUntil([&] { return hits(flow.path) == 1; }));
        engine.assets.setUrlVersion(url, 2);
        if (flow.removed)
            engine.assets.removeResource(url);
        Result newer = load(engine, url);
        EXPECT_EQ(newer.delivered, std::vector<std::string>{"later"}) << flow.path;
        // Until the late answer has come and gone.
        EXPECT_TRUE(engine.pumpUntil(
            [&] {
                for (const LoaderSlot& slot : engine.assets.loaderSlots)
                    if (slot.busy)
                        return false;
                return true;
            },
            8000));
        engine.frames(2);
        QXByteArray* kept = engine.assets.getByteArray(url);
        EXPECT_EQ(bytesText(kept), "later") << flow.path;
        // A listener that waited through the version change has the newer bytes too.
        EXPECT_EQ(older.got, flow.removed ? std::vector<std::string>{} : std::vector<std::string>{"later"})
            << flow.path;
        Result again = load(engine, url);
        EXPECT_EQ(again.delivered, std::vector<std::string>{"later"}) << flow.path;
        std::unique_ptr<QXByteArray> cached(engine.cache.get(url, 2));
        EXPECT_EQ(bytesText(cached.get()), "later") << flow.path;
    }
}

// A url removed and asked for again while its first answer is still coming
// runs in two slots at once; each loader's failure counts against its own
// slot, so both come back and the second request fails once.
TEST_F(HttpLoaderTest, AUrlAskedForAgainWhileItsFirstAnswerComesGivesBothSlotsBack)
{
    Engine engine(cacheFolder());
    ASSERT_TRUE(engine.assets.setLoaderCount(2));
    // The first request of this path answers after a second, the others at once.
    std::string url = server->url("/once-slow/1");
    Recorder first;
    engine.assets.loadFile(url, first.fn());
    ASSERT_TRUE(engine.pumpUntil([&] { return engine.assets.loaderSlots[0].busy; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    engine.assets.removeResource(url);
    Result again = load(engine, url);
    bool settled = engine.pumpUntil(
        [&] {
            for (const LoaderSlot& slot : engine.assets.loaderSlots)
                if (slot.busy)
                    return false;
            return true;
        },
        8000);
    EXPECT_TRUE(settled) << "a slot never came back";
    EXPECT_TRUE(first.calls.empty());
    EXPECT_TRUE(again.delivered.empty());
    EXPECT_EQ(again.failures, 1);

    // Both slots serve the next urls.
    writeFile(dir.file("www/b.bin"), std::string("bee"));
    Result a = load(engine, server->url("/files/a.bin"));
    Result b = load(engine, server->url("/files/b.bin"));
    EXPECT_EQ(a.delivered, std::vector<std::string>{payload});
    EXPECT_EQ(b.delivered, std::vector<std::string>{"bee"});
}

TEST_F(HttpLoaderTest, MissingLocalFileReportsBeforeLoadReturns)
{
    Engine engine(cacheFolder());
    Win32Loader loader;
    Recorder errors;
    loader.addEventListener(QXEvent::IO_ERROR, errors.fn());
    std::string path = dir.file("nope.bin");
    testing::internal::CaptureStdout();
    loader.load(path, "", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IO_ERROR: " + path + "\n");
    EXPECT_EQ(errors.calls.size(), 1u);
}

TEST_F(HttpLoaderTest, LocalPathsWithBackslashesAreRead)
{
    // Content written on Windows names its local files this way.
    fs::create_directories(dir.file("sub"));
    writeFile(dir.file("sub/a.bin"), std::string("local bytes"));
    Engine engine(cacheFolder());
    std::string windowsPath = dir.file("sub") + "\\a.bin";
    Result r = load(engine, windowsPath);
    EXPECT_EQ(r.delivered, std::vector<std::string>{"local bytes"});
    EXPECT_EQ(r.printed, "");
}

// Urls are UTF-8 and names on disk are in the system code page: a file saved
// under its code-page name is found by its UTF-8 url, and a missing one is
// reported in the code page, as the console shows it.
TEST_F(HttpLoaderTest, LocalUrlsAreOpenedUnderTheirCodePageName)
{
    QXPlatform* previous = QXPlatform::instance;
    QXPlatform::instance = &Win32Platform::shared();
    const std::string utf8Name = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
    const std::string codePageName = "\xD6\xD0\xCE\xC4";
    writeFile(dir.file("out/" + codePageName + ".bin"), std::string("saved by its name"));
    Engine engine(cacheFolder());
    Result r = load(engine, dir.file("out/" + utf8Name + ".bin"));
    EXPECT_EQ(r.delivered, std::vector<std::string>{"saved by its name"});
    EXPECT_EQ(r.printed, "");

    Result missing = load(engine, dir.file("out/" + utf8Name + "2.bin"));
    EXPECT_EQ(missing.failures, 1);
    EXPECT_EQ(missing.printed, "IO_ERROR: " + dir.file("out/" + codePageName + "2.bin") + "\n");
    QXPlatform::instance = previous;
}
