#include "tests/assets/AssetsTestSupport.h"
#include "tests/assets/LocalHttpServer.h"

#include "assets/HttpDownload.h"
#include "assets/HttpTransferLoader.h"

using namespace assets_test;

// The module is found where the build put it, is of this build, and is
// loaded once however many ask.
TEST(HttpLoaderModuleTest, TheModuleLoadsFromItsDefaultPlace)
{
    HttpTransferLoader loader(HttpTransferLoader::defaultPaths());
    EXPECT_FALSE(loader.tried());
    testing::internal::CaptureStderr();
    const QXHttpTransferApi* api = loader.api();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->version, kQXHttpTransferApiVersion);
    EXPECT_EQ(loader.api(), api);
    EXPECT_EQ(loader.why(), "");
}

// Where no module of this build can be loaded downloads are unavailable: one
// warning line, once, and no crash.
TEST(HttpLoaderModuleTest, WithoutTheModuleOneWarningLine)
{
    struct Case {
        std::vector<std::string> paths;
        const char* said;
    };
    const Case cases[] = {
        {{}, "no path to look in"},
        {{"/nonexistent/libqxhttp.so"}, "/nonexistent/libqxhttp.so"},
        // A shared library, but not the HTTP module.
        {{"/nonexistent/libqxhttp.so", "libm.so.6"}, "not an HTTP transfer module"},
    };
    for (const Case& c : cases) {
        HttpTransferLoader loader(c.paths);
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.api(), nullptr);
        EXPECT_EQ(loader.api(), nullptr);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loader.tried());
        EXPECT_EQ(said.find("warning: HTTP downloads are unavailable"), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_NE(loader.why().find(c.said), std::string::npos) << loader.why();
    }
}

// Without the module a download fails with the reason, on a server that
// would have answered; the module of the build fetches the same file.
// Several downloads asking at once load the module once.
TEST(HttpLoaderModuleTest, ADownloadWithoutTheModuleFailsWithTheReason)
{
    TempFolder dir{kTempParent};
    writeFile(dir.file("www/a.bin"), "payload");
    LocalHttpServer server(dir.file("www"), dir.file("port"));
    ASSERT_TRUE(server.ok()) << "test HTTP server did not start";
    HttpDownload::Settings settings;
    settings.connectTimeoutMs = 2000;
    settings.totalTimeoutMs = 5000;

    HttpTransferLoader missing(std::vector<std::string>{"/nonexistent/libqxhttp.so"});
    testing::internal::CaptureStderr();
    {
        std::vector<std::unique_ptr<HttpDownload>> downloads;
        for (int i = 0; i < 4; ++i) {
            downloads.push_back(std::make_unique<HttpDownload>(missing));
            downloads.back()->start(server.url("/files/a.bin"), settings);
        }
        for (auto& download : downloads) {
            HttpDownload::Outcome out = download->take();
            EXPECT_FALSE(out.ok);
            EXPECT_FALSE(out.bodyStarted);
            EXPECT_TRUE(out.body.empty());
            EXPECT_EQ(out.status, 0);
            EXPECT_EQ(out.error.find("HTTP downloads are unavailable"), 0u) << out.error;
            EXPECT_NE(out.error.find("/nonexistent/libqxhttp.so"), std::string::npos) << out.error;
        }
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;

    HttpTransferLoader present(HttpTransferLoader::defaultPaths());
    HttpDownload download(present);
    download.start(server.url("/files/a.bin"), settings);
    HttpDownload::Outcome out = download.take();
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(std::string(out.body.begin(), out.body.end()), "payload");
    EXPECT_EQ(out.status, 200);
}
