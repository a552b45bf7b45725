#include "tests/assets/AssetsTestSupport.h"
#include "tests/assets/FakeLoader.h"
#include "tests/support/CostAtScale.h"
#include "tests/support/PeakLiveBytes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetListeners.h"
#include "core/QXConfigFile.h"
#include "core/QXWeakRef.h"
#include "core/QXXML.h"

using namespace assets_test;

namespace {

// A texture stand-in as the device side would build it: it keeps the file's
// bytes for its later upload.
class FakeTexture : public QXObject {
public:
    explicit FakeTexture(QXAssets::Bytes source) : bytes(std::move(source)) {}
    QXAssets::Bytes bytes;
};

class AssetQueueTest : public ::testing::Test {
protected:
    AssetQueueTest() : engine(dir.folder() + "data/") { useFakeLoaders(engine.assets, net); }

    QXAssets& assets() { return engine.assets; }

    StaticSettingsGuard settings;
    TempFolder dir{kTempParent};
    Engine engine;
    FakeNetwork net;
};

}  // namespace

TEST(AssetQueueInstance, QueuesGoingOutOfOrderNeverLeaveADeletedInstance)
{
    QXAssets* before = QXAssets::instance;
    auto* outer = new QXAssets();
    auto* inner = new QXAssets();
    EXPECT_EQ(QXAssets::instance, inner);
    delete inner;
    EXPECT_EQ(QXAssets::instance, outer);
    delete outer;
    EXPECT_EQ(QXAssets::instance, before);

    outer = new QXAssets();
    inner = new QXAssets();
    delete outer;  // the one the inner queue would restore
    delete inner;
    EXPECT_EQ(QXAssets::instance, nullptr);
    QXAssets::instance = before;
}

TEST_F(AssetQueueTest, OneRequestPerUrlAndListenersInOrder)
{
    net.succeed("a.bin", "A");
    std::vector<std::string> order;
    struct Tagged {
        std::vector<std::string>* order;
        std::string tag;
        void on(void* arg) { order->push_back(tag + "=" + bytesText(static_cast<QXByteArray*>(arg))); }
    } first{&order, "first"}, second{&order, "second"};
    assets().loadFile("a.bin", QXFunction::fromMethod(&first, &Tagged::on));
    assets().loadFile("a.bin", QXFunction::fromMethod(&second, &Tagged::on));
    EXPECT_EQ(assets().requestQueue.size(), 1u);

    engine.frame();
    EXPECT_EQ(net.requests, std::vector<std::string>{"a.bin"});
    EXPECT_EQ(order, (std::vector<std::string>{"first=A", "second=A"}));
    EXPECT_FALSE(assets().isPending("a.bin"));

    // Kept bytes complete at once, with the same object each time.
    Recorder again;
    assets().loadFile("a.bin", again.fn());
    ASSERT_EQ(again.calls.size(), 1u);
    EXPECT_EQ(again.calls[0], assets().getByteArray("a.bin"));
    EXPECT_EQ(net.requests.size(), 1u);
}

TEST_F(AssetQueueTest, PriorityOrderAndRetriesAfterFreshRequests)
{
    net.deferred = true;
    Recorder r;
    // The first request takes the one slot; the rest queue by priority.
    assets().loadFile("busy", r.fn(), 9);
    engine.frame();
    assets().loadFile("p5a", r.fn(), 5);
    assets().loadFile("p1", r.fn(), 1);
    assets().loadFile("p5b", r.fn(), 5);
    net.fail("busy");
    net.succeed("busy", "ok");
    for (const char* url : {"p5a", "p1", "p5b"})
        net.succeed(url, url);

    for (int i = 0; i < 10 && r.calls.size() < 4; ++i) {
        net.finishPending();
        engine.frame();
    }
    EXPECT_EQ(net.requests, (std::vector<std::string>{"busy", "p5a", "p5b", "p1", "busy"}));
    EXPECT_EQ(r.calls.size(), 4u);
}

TEST_F(AssetQueueTest, ThreeAttemptsThenFailureListenersOnce)
{
    net.fail("bad", 3);
    net.fail("flaky", 2);
    net.succeed("flaky", "fine");
    Recorder done, failed, flakyDone;
    assets().loadFile("bad", done.fn());
    assets().setFailureListener("bad", failed.fn());
    assets().loadFile("flaky", flakyDone.fn());
    engine.frames(20);

    EXPECT_EQ(std::count(net.requests.begin(), net.requests.end(), "bad"), 3);
    EXPECT_TRUE(done.calls.empty());
    ASSERT_EQ(failed.calls.size(), 1u);
    EXPECT_EQ(failed.calls[0], nullptr);
    EXPECT_FALSE(assets().isPending("bad"));

    EXPECT_EQ(std::count(net.requests.begin(), net.requests.end(), "flaky"), 3);
    ASSERT_EQ(flakyDone.calls.size(), 1u);
    EXPECT_EQ(bytesText(static_cast<QXByteArray*>(flakyDone.calls[0])), "fine");
}

// Progress listeners are only kept, never called: they go with the url's
// other listeners when it completes, fails or is removed, or every loading
// bar a game ever made (and what it holds) would live for the session.
TEST_F(AssetQueueTest, ProgressListenersGoWithTheUrlsOtherListeners)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> outcome;
    };
    const Case cases[] = {
        {"loaded", [&](const std::string& url) { net.succeed(url, "body"); }},
        {"failed", [&](const std::string& url) { net.fail(url, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder done, failed, progress;
        for (int i = 0; i < 20; ++i) {
            const std::string url = std::string(c.what) + std::to_string(i);
            c.outcome(url);
            assets().setProgressListener(url, progress.fn());
            assets().loadFile(url, done.fn());
            assets().setFailureListener(url, failed.fn());
        }
        EXPECT_EQ(assets().progressListeners.size(), 20u);
        // A url a frame, three attempts each for the failing ones.
        engine.frames(80);
        EXPECT_EQ(done.calls.size() + failed.calls.size(), 20u);
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_TRUE(assets().progressListeners.empty());
    }
    // A url asked for again after it was kept, and then removed.
    Recorder done, progress;
    assets().loadFile("loaded0", done.fn());
    assets().setProgressListener("loaded0", progress.fn());
    assets().removeResource("loaded0");
    EXPECT_TRUE(assets().progressListeners.empty());
}

TEST_F(AssetQueueTest, RequestsWithoutListenersLoadNothing)
{
    assets().loadFile("nobody");
    Recorder r;
    assets().loadFile("cancelled", r.fn());
    assets().removeLoad("cancelled", r.fn());
    engine.frames(3);
    EXPECT_TRUE(net.requests.empty());
    EXPECT_FALSE(assets().isPending("nobody"));
    EXPECT_FALSE(assets().isPending("cancelled"));
    EXPECT_TRUE(assets().requestQueue.empty());
}

// A scene left before it loaded withdraws its requests all at once, in each
// of the ways a url stops being waited for; the next scene's load, asked for
// behind them at a lower priority, must start in its own frame however many
// were withdrawn, and nothing withdrawn reaches the network.
TEST_F(AssetQueueTest, WithdrawnRequestsNeverHoldBackLaterLoads)
{
    struct Case {
        const char* how;
        std::function<void(const std::string&, Recorder&)> withdraw;
    };
    const Case cases[] = {
        {"last listener taken back",
         [&](const std::string& url, Recorder& r) {
             assets().loadFile(url, r.fn(), 5);
             assets().removeLoad(url, r.fn());
         }},
        {"resource removed",
         [&](const std::string& url, Recorder& r) {
             assets().loadFile(url, r.fn(), 5);
             assets().removeResource(url);
         }},
        {"asked for without a listener", [&](const std::string& url, Recorder&) { assets().loadFile(url); }},
    };
    for (const Case& c : cases) {
        for (int n : {1000, 4000}) {
            SCOPED_TRACE(std::string(c.how) + " x" + std::to_string(n));
            net.requests.clear();
            // Urls of their own: the files of the cases before are kept.
            const std::string scene = std::string(c.how) + std::to_string(n) + "/";
            const std::string shared = scene + "shared", later = scene + "next";
            Recorder withdrawn, kept, next;
            for (int i = 0; i < n; ++i)
                c.withdraw(scene + std::to_string(i), withdrawn);
            // One url of the scene still has a listener after another left.
            assets().loadFile(shared, withdrawn.fn(), 5);
            assets().loadFile(shared, kept.fn(), 5);
            assets().removeLoad(shared, withdrawn.fn());
            net.succeed(shared, "S");
            net.succeed(later, "N");
            assets().loadFile(later, next.fn(), 0);
            int frames = 0;
            while (next.calls.empty() && frames < 2 * n) {
                engine.frame();
                ++frames;
            }
            EXPECT_LE(frames, 2);
            EXPECT_EQ(net.requests, (std::vector<std::string>{shared, later}));
            EXPECT_EQ(kept.calls.size(), 1u);
            EXPECT_TRUE(withdrawn.calls.empty());
            EXPECT_TRUE(assets().requestQueue.empty());
            EXPECT_FALSE(assets().isPending(scene + "0"));
        }
    }
}

// A url's listeners taken back in any order, the same callable added more
// than once among them, across the length where they are indexed and the
// close-ups of their holes: the listeners left are those of a plain list
// that takes out the first same callable, in their order.
TEST(AssetListenersTest, TakingListenersBackLeavesTheOthersInOrder)
{
    std::mt19937 random(11);
    std::vector<Recorder> callables(40);
    // Each callable is bound to its own recorder.
    auto idOf = [&](const QXFunction& f) {
        return static_cast<int>(reinterpret_cast<Recorder*>(f.handle()->objectId()) - callables.data());
    };
    AssetListeners listeners;
    std::vector<int> model;
    for (int step = 0; step < 3000; ++step) {
        // Long runs of adds, then of removals, so the list grows past the
        // index and shrinks back to a few.
        const bool adding = (step / 300) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
        const int id = static_cast<int>(random() % (step % 1200 < 600 ? 40 : 3));
        if (adding) {
            listeners.add(callables[static_cast<size_t>(id)].fn());
            model.push_back(id);
        } else {
            auto first = std::find(model.begin(), model.end(), id);
            ASSERT_EQ(listeners.removeFirstSame(callables[static_cast<size_t>(id)].fn()), first != model.end()) << step;
            if (first != model.end())
                model.erase(first);
        }
        ASSERT_EQ(listeners.size(), model.size()) << step;
        if (step % 5 == 0 || model.size() < 20) {
            std::vector<int> got;
            for (const QXFunction& f : listeners.inOrder())
                got.push_back(idOf(f));
            ASSERT_EQ(got, model) << step;
        }
    }
    // A function without a handle is never kept, nor matches.
    listeners.add(QXFunction());
    EXPECT_EQ(listeners.size(), model.size());
    EXPECT_FALSE(listeners.removeFirstSame(QXFunction()));
}

// Thousands of listeners on one url (every chunk of a crowd waiting on one
// texture), taken back from the last: each removal searched the url's
// listeners from the first, so a cast of 4n roles taken down cost many
// times that of n. A removal now costs the same however many wait.
TEST_F(AssetQueueTest, TakingAListenerBackCostsTheSameHoweverManyWait)
{
    net.deferred = true;
    static constexpr int kBatch = 48;
    struct Crowd {
        std::string url;
        std::vector<Recorder> waiting;
        Crowd(QXAssets& assets, std::string at, int n) : url(std::move(at)), waiting(static_cast<size_t>(n))
        {
            for (Recorder& r : waiting)
                assets.loadFile(url, r.fn());
        }
        std::vector<costatscale::Form> forms(QXAssets& assets)
        {
            QXAssets* a = &assets;
            Crowd* c = this;
            return {{"removeLoad from the back",
                     [a, c] {
                         for (size_t k = c->waiting.size(); k-- > c->waiting.size() - kBatch;)
                             a->removeLoad(c->url, c->waiting[k].fn());
                     },
                     [a, c] {
                         for (size_t k = c->waiting.size() - kBatch; k < c->waiting.size(); ++k)
                             a->loadFile(c->url, c->waiting[k].fn());
                     }}};
        }
    };
    Crowd small(assets(), "small.png", 2048), large(assets(), "large.png", 4 * 2048);
    costatscale::expectFlat(small.forms(assets()), large.forms(assets()));
    EXPECT_EQ(assets().loadListeners["large.png"].size(), 4u * 2048);
    for (Crowd* c : {&small, &large})
        for (Recorder& r : c->waiting)
            assets().removeLoad(c->url, r.fn());
    EXPECT_TRUE(assets().loadListeners["large.png"].empty());
}

TEST_F(AssetQueueTest, TextFilesBecomeConfigFilesOrLines)
{
    net.succeed("cfg.ini", "# comment\r\n\r\n  [default]  \r\nkey = a b\r\n");
    net.succeed("plain.txt", "hello world\r\n[section]\r\n");
    Recorder cfg, plain;
    assets().loadFile("cfg.ini", cfg.fn());
    assets().loadFile("plain.txt", plain.fn());
    engine.frames(3);

    ASSERT_EQ(cfg.calls.size(), 1u);
    QXConfigFile* config = assets().getConfigFile("cfg.ini");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(cfg.calls[0], config);
    EXPECT_EQ(assets().getLineText("cfg.ini")->strings(), (std::vector<std::string>{"[default]", "key=ab"}));
    EXPECT_TRUE(config->hasItem("default"));

    ASSERT_EQ(plain.calls.size(), 1u);
    EXPECT_EQ(assets().getConfigFile("plain.txt"), nullptr);
    EXPECT_EQ(assets().getLineText("plain.txt")->strings(), (std::vector<std::string>{"helloworld", "[section]"}));

    assets().removeResource("cfg.ini");
    EXPECT_EQ(assets().getConfigFile("cfg.ini"), nullptr);
    EXPECT_EQ(assets().getLineText("cfg.ini"), nullptr);
}

// A loaded text took a string of 32 bytes and more for every line (empty
// ones too, and a reserve of one more for each), and an XML document a node
// of about 140 bytes for every element: a 16 MB file of short lines cost
// 696 MB, one of bare elements 594 MB, all inside one frame. What the queue
// builds from a file (its lines, the config or the tree) now costs what
// docs/LIMITS.md states, counted as the allocator's live bytes at the peak
// of the load, the file's own bytes aside.
TEST_F(AssetQueueTest, TextAndXmlFilesCostAFewBytesPerByte)
{
    if (!PeakLiveBytes::available())
        GTEST_SKIP() << "live bytes are counted by the sanitizer's allocator";
    const size_t n = 300000;
    std::string shortLines, keys = "[s]\r\n", empty = "[s]\r\n", elements = "<r>";
    for (size_t i = 0; i < n; ++i) {
        shortLines += "a\r\n";
        keys += "k" + std::to_string(i) + "=\r\n";
        empty += "\r\n";
        elements += "<a/>";
    }
    elements += "</r>";
    struct Case {
        const char* url;
        const std::string& text;
        // Bytes a byte of the file may cost at the peak.
        double perByte;
    };
    // Lines: the cleaned text once and four bytes a line. A config: its
    // lines, and its text, records and indexes. A tree: the text once and
    // 80 bytes an element (a bare element is 4 bytes).
    const Case cases[] = {
        {"short.txt", shortLines, 3.0},
        {"keys.ini", keys, 8.0},
        {"empty.ini", empty, 1.0},
        {"bare.xml", elements, 21.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto bytes = assets_test::fileBytes(c.url, c.text);
        PeakLiveBytes::reset();
        void* built = assets().onFileLoaded(bytes, c.url);
        const double perByte = static_cast<double>(PeakLiveBytes::get()) / c.text.size();
        std::printf("%s: %zu bytes, peak %.2f bytes a byte\n", c.url, c.text.size(), perByte);
        EXPECT_NE(built, nullptr);
        EXPECT_LT(perByte, c.perByte);
        assets().removeResource(c.url);
    }

    // A text past the bound fails as a file that cannot be built, with its
    // reason, before it is cut into lines.
    std::string huge(QXTextLines::kMaxTextBytes + 1, ' ');
    huge.replace(0, 5, "[s]\r\n");
    net.succeed("huge.ini", huge);
    Recorder loaded, failed;
    assets().loadFile("huge.ini", loaded.fn());
    assets().setFailureListener("huge.ini", failed.fn());
    testing::internal::CaptureStdout();
    engine.frames(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IO_ERROR: huge.ini (a text file is read up to " +
                                                          std::to_string(QXTextLines::kMaxTextBytes) + " bytes)\n");
    EXPECT_TRUE(loaded.calls.empty());
    EXPECT_EQ(failed.calls.size(), 1u);
    EXPECT_EQ(assets().getLineText("huge.ini"), nullptr);
}

// A downloaded config of a megabyte stalled the main thread for 25 s: its
// comment lines were erased one at a time from the middle of the line list
// and every section and key was searched for through the whole list. Four
// times the text must take about four times as long, not sixteen (the
// slack covers a busy machine and the sanitizers' allocator).
TEST_F(AssetQueueTest, TextFilesLoadInTimeLinearInTheirSize)
{
    const auto text = [](int sections) {
        std::string out;
        for (int i = 0; i < sections; ++i) {
            out += "# section " + std::to_string(i) + "\r\n[s" + std::to_string(i) + "]\r\n";
            for (int k = 0; k < 4; ++k)
                out += "k" + std::to_string(i * 4 + k) + "=" + std::to_string(k) + "\r\n";
        }
        return out;
    };
    // The processor time of this thread: on a busy machine the wall time
    // also holds the time the thread waited for a core, and the loads of the
    // smaller size now take a few hundredths of a second.
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    const auto seconds = [&](const std::string& url, int sections) {
        net.succeed(url, text(sections));
        Recorder r;
        assets().loadFile(url, r.fn());
        const double started = threadSeconds();
        engine.frames(3);
        const double took = threadSeconds() - started;
        EXPECT_EQ(r.calls.size(), 1u) << url;
        QXConfigFile* config = assets().getConfigFile(url);
        EXPECT_NE(config, nullptr) << url;
        if (config) {
            EXPECT_EQ(config->numItems(), sections) << url;
            EXPECT_STREQ(config->getItemVal("s" + std::to_string(sections - 1), "k" + std::to_string(sections * 4 - 1)),
                         "3");
        }
        assets().removeResource(url);
        return took;
    };
    // The best of three, so that one slow frame of a busy machine does not decide.
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 3; ++round) {
        small = std::min(small, seconds("small" + std::to_string(round) + ".ini", 2500));
        large = std::min(large, seconds("large" + std::to_string(round) + ".ini", 10000));
    }
    std::printf("config loads: %.3f s for 2,500 sections, %.3f s for 10,000\n", small, large);
    EXPECT_LT(large, 10 * small + 0.1) << small << " s for 2,500 sections, " << large << " s for 10,000";
}

// The queue forgets a removed texture's bytes, never the texture: whoever
// draws it keeps a live object and its source bytes, whatever its count says
// (a script's extra release lowered it to the queue's own share, and the
// removal freed it under the image that still drew it).
TEST_F(AssetQueueTest, ARemovedTextureIsNeverFreedByTheQueueWhateverItsCount)
{
    engine.assets.setBuilder(".png", [](const QXAssets::Bytes& bytes, const std::string&) {
        return static_cast<QXObject*>(new FakeTexture(bytes));
    });
    for (int releases : {0, 1, 3}) {
        SCOPED_TRACE(releases);
        net.succeed("t.png", "PNGDATA");
        Recorder r;
        assets().loadTexture("t.png", "hero", r.fn());
        engine.frame();
        ASSERT_EQ(r.calls.size(), 1u);
        auto* texture = static_cast<FakeTexture*>(r.calls[0]);
        EXPECT_EQ(assets().getTexture("hero"), texture);
        EXPECT_TRUE(texture->isOwnedByEngine());

        // An image holds it; a script then releases it as often as it likes.
        texture->retain();
        for (int i = 0; i < releases; ++i)
            texture->release();
        QXWeakRef<QXObject> watch(texture);
        assets().removeResource("t.png");
        engine.frames(2);
        EXPECT_EQ(assets().getByteArray("t.png"), nullptr);
        EXPECT_EQ(assets().getTexture("t.png"), nullptr);
        EXPECT_FALSE(assets().isPending("t.png"));
        ASSERT_NE(watch.get(), nullptr) << "the queue never frees what it built";
        EXPECT_EQ(bytesText(texture->bytes.get()), "PNGDATA");
        EXPECT_FALSE(texture->isOwnedByEngine()) << "no longer the queue's: a script may delete it";
        delete texture;
    }
}

// Bytes handed to completeLoad that the queue does not hold stay their
// owner's: what is built from them, and what the listeners get, must outlive
// them (ASan reported a use after free once the owner freed them).
TEST_F(AssetQueueTest, CompletingWithBytesTheQueueDoesNotHoldUsesACopyOfItsOwn)
{
    engine.assets.setBuilder(".png", [](const QXAssets::Bytes& bytes, const std::string&) {
        return static_cast<QXObject*>(new FakeTexture(bytes));
    });
    struct Case {
        const char* url;
        bool texture;
    };
    for (const Case& c : {Case{"foreign.png", true}, Case{"foreign.bin", false}}) {
        SCOPED_TRACE(c.url);
        Recorder r;
        assets().loadFile(c.url, r.fn());
        auto foreign = std::make_unique<QXByteArray>();
        foreign->writeUTFBytes("FOREIGN");
        foreign->resUrl = c.url;
        const QXByteArray* foreignAddress = foreign.get();
        assets().completeLoad(foreign.get());
        foreign.reset();

        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_FALSE(assets().isPending(c.url));
        EXPECT_NE(r.calls[0], foreignAddress);
        if (c.texture) {
            auto* texture = static_cast<FakeTexture*>(r.calls[0]);
            EXPECT_EQ(assets().getTexture(c.url), texture);
            EXPECT_EQ(bytesText(texture->bytes.get()), "FOREIGN");
            EXPECT_EQ(texture->bytes.get(), assets().getByteArray(c.url));
        } else {
            EXPECT_EQ(r.calls[0], assets().getByteArray(c.url));
        }
        EXPECT_EQ(bytesText(assets().getByteArray(c.url)), "FOREIGN");
        assets().removeResource(c.url);
        if (c.texture)
            delete static_cast<FakeTexture*>(r.calls[0]);
    }
    engine.frame();
}

// The queue's bytes table takes only bytes that announce themselves when
// freed; a plain shared pointer would be freed unannounced and leave script
// values of it pointing at freed memory.
TEST(AssetQueueBytesTable, KeepsOnlyBytesThatAnnounceTheirEnd)
{
    std::vector<void*> announced;
    const int observer =
        QXAssets::freeObservers().add([&](void* address, const char*) { announced.push_back(address); });
    QXAssets queue;
    auto plain = std::make_shared<QXByteArray>();
    EXPECT_FALSE(queue.ByteArrays.put("plain.bin", plain));
    EXPECT_EQ(queue.getSharedBytes("plain.bin"), nullptr);
    EXPECT_EQ(plain.use_count(), 1) << "a refused share is not kept";

    QXAssets::Bytes shared = QXAssets::shareBytes(std::make_unique<QXByteArray>());
    void* sharedAddress = shared.get();
    EXPECT_TRUE(queue.ByteArrays.put("shared.bin", std::move(shared)));
    EXPECT_EQ(queue.getByteArray("shared.bin"), sharedAddress);
    queue.ByteArrays.erase("shared.bin");
    QXAssets::freeObservers().remove(observer);
    EXPECT_EQ(announced, std::vector<void*>{sharedAddress});
}

TEST_F(AssetQueueTest, UnbuildableResourceFailsInsteadOfStayingPending)
{
    net.succeed("broken.png", "not an image");
    net.succeed("throws.png", "boom");
    engine.assets.setBuilder(".png", [](const QXAssets::Bytes&, const std::string& url) -> QXObject* {
        if (url == "throws.png")
            throw std::runtime_error("decoder error");
        return nullptr;
    });
    Recorder done, failed;
    for (const char* url : {"broken.png", "throws.png"}) {
        assets().loadFile(url, done.fn());
        assets().setFailureListener(url, failed.fn());
    }
    testing::internal::CaptureStdout();
    engine.frames(3);
    std::string out = testing::internal::GetCapturedStdout();

    // A builder's exception text says why the file was refused.
    EXPECT_EQ(out, "IO_ERROR: broken.png\nIO_ERROR: throws.png (decoder error)\n");
    EXPECT_TRUE(done.calls.empty());
    EXPECT_EQ(failed.calls, (std::vector<void*>{nullptr, nullptr}));
    EXPECT_FALSE(assets().isPending("broken.png"));
    EXPECT_EQ(assets().getByteArray("broken.png"), nullptr);
}

// A load listener reads what arrived (a scene, a layout, an effect): one that
// runs out of memory fails the load as an unbuildable file does, with the
// error line and the failure listeners; the url's other listeners still get
// the resource, and the queue goes on.
TEST_F(AssetQueueTest, AListenerOutOfMemoryFailsTheLoad)
{
    net.succeed("scene.bin", "S");
    net.succeed("next.bin", "N");
    struct Reader {
        std::vector<std::string> seen;
        void outOfMemory(void*) { throw std::bad_alloc(); }
        void tooLong(void*) { std::vector<int>().reserve(std::vector<int>().max_size() + 1); }
        void read(void* arg) { seen.push_back(bytesText(static_cast<QXByteArray*>(arg))); }
    } reader;
    Recorder failed, nextDone;
    assets().loadFile("scene.bin", QXFunction::fromMethod(&reader, &Reader::outOfMemory));
    assets().loadFile("scene.bin", QXFunction::fromMethod(&reader, &Reader::tooLong));
    assets().loadFile("scene.bin", QXFunction::fromMethod(&reader, &Reader::read));
    assets().setFailureListener("scene.bin", failed.fn());
    assets().loadFile("next.bin", nextDone.fn());
    testing::internal::CaptureStdout();
    engine.frames(3);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, "IO_ERROR: scene.bin (out of memory)\n");
    EXPECT_EQ(failed.calls, std::vector<void*>{nullptr});
    EXPECT_EQ(reader.seen, std::vector<std::string>{"S"});
    EXPECT_FALSE(assets().isPending("scene.bin"));
    EXPECT_EQ(nextDone.calls.size(), 1u);
}

TEST_F(AssetQueueTest, ResPushHandsOverRawBytes)
{
    QXAssets::RES_PUSH = true;
    net.succeed("cfg.ini", "[a]\r\n");
    Recorder r;
    assets().loadFile("cfg.ini", r.fn());
    engine.frame();
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], assets().getByteArray("cfg.ini"));
    EXPECT_EQ(assets().getConfigFile("cfg.ini"), nullptr);
}

TEST_F(AssetQueueTest, DumpPrintsTablesAndKeys)
{
    testing::internal::CaptureStdout();
    QXAssets::DUMP();
    QXAssets::DUMP("Textures");
    QXAssets::DUMP("NoSuchTable");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Textures\t0\n");

    net.succeed("b.bin", "x");
    net.succeed("a.bin", "y");
    Recorder r;
    assets().loadFile("b.bin", r.fn());
    assets().loadFile("a.bin", r.fn());
    engine.frames(2);
    testing::internal::CaptureStdout();
    QXAssets::DUMP();
    QXAssets::DUMP("ByteArrays");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ByteArrays\t2\nByteArrays\t2\na.bin\nb.bin\n");
}

TEST_F(AssetQueueTest, UrlsUnderTheAssetsBase)
{
    QXAssets::ASSETS_URL = "http://host/base";
    EXPECT_EQ(assets().appendUrl("/a.png"), "http://host/base/a.png");
    EXPECT_EQ(assets().appendUrl("a.png"), "a.png");
    EXPECT_EQ(assets().adjustUrl("http://host/base/a.png"), "/a.png");
    EXPECT_EQ(assets().adjustUrl("other/a.png"), "other/a.png");
}

TEST_F(AssetQueueTest, LoaderCountsPastTheLimitAreRefused)
{
    struct Case {
        int count;
        bool accepted;
        size_t slots;  // afterwards, starting from one
    };
    const Case cases[] = {
        {QXAssets::kMaxLoaderCount, true, size_t(QXAssets::kMaxLoaderCount)},
        {QXAssets::kMaxLoaderCount + 1, false, 1},
        {10000000, false, 1},
        {2147483647, false, 1},
        {0, true, 1},
        {-5, true, 1},
    };
    for (const Case& c : cases) {
        assets().loaderSlots.resize(1);
        EXPECT_EQ(assets().setLoaderCount(c.count), c.accepted) << c.count;
        EXPECT_EQ(assets().loaderSlots.size(), c.slots) << c.count;
    }
}

TEST_F(AssetQueueTest, DisposingTheQueueFromALoadListenerLetsTheLoaderFinishItsDispatch)
{
    // The listener disposes the queue inside its loader's own COMPLETE (or,
    // for a failure, IO_ERROR) dispatch; the loader must not be freed under
    // that dispatch, and no request starts afterwards.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failure listener" : "load listener");
        assets().loaderSlots.resize(1);
        const std::string url = fails ? "gone.bin" : "here.bin";
        if (fails)
            net.fail(url, QXAssets::kMaxAttempts);
        else
            net.succeed(url, "body");
        int called = 0;
        struct Disposer {
            QXAssets* assets;
            int* called;
            void on(void*)
            {
                ++*called;
                assets->dispose();
            }
        } disposer{&assets(), &called};
        const QXFunction listener = QXFunction::fromMethod(&disposer, &Disposer::on);
        Recorder waiting;
        if (fails) {
            assets().loadFile(url, waiting.fn());
            assets().setFailureListener(url, listener);
        } else {
            assets().loadFile(url, listener);
        }
        ASSERT_TRUE(engine.pumpUntil([&] { return called > 0; }));
        EXPECT_TRUE(assets().loaderSlots.empty());
        const std::string later = url + ".later";
        net.succeed(later, "x");
        Recorder r;
        assets().loadFile(later, r.fn());
        engine.frames(3);
        EXPECT_TRUE(r.calls.empty()) << "nothing starts after dispose";
        EXPECT_EQ(called, 1);
        assets().removeLoad(later, r.fn());
    }
}

TEST_F(AssetQueueTest, TwoSlotsRunTwoRequestsAndTheThirdWaits)
{
    net.deferred = true;
    assets().setLoaderCount(2);
    assets().setLoaderCount(1);  // never shrinks
    ASSERT_EQ(assets().loaderSlots.size(), 2u);
    Recorder r;
    for (const char* url : {"one", "two", "three"}) {
        net.succeed(url, url);
        assets().loadFile(url, r.fn());
    }
    // Steps driven one by one: a frame stops at its time budget, which a
    // loaded machine can spend on the first start alone.
    EXPECT_TRUE(assets().loadStep());
    EXPECT_TRUE(assets().loadStep());
    EXPECT_FALSE(assets().loadStep()) << "both slots are busy";
    EXPECT_EQ(net.requests, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(net.waiting.size(), 2u);
    net.finishPending();
    EXPECT_TRUE(assets().loadStep());
    EXPECT_EQ(net.requests.back(), "three");
    net.finishPending();
    EXPECT_EQ(r.calls.size(), 3u);
}

// The version of a url raised during its last attempt: that attempt's
// failure is of the older version, and the url is asked for again at the
// newer one instead of failing its listeners.
TEST_F(AssetQueueTest, TheLastFailureOfAnOlderVersionAsksForTheNewerOne)
{
    net.deferred = true;
    net.fail("v", 3);
    net.succeed("v", "second version");
    Recorder done, failed;
    assets().setUrlVersion("v", 1);
    assets().loadFile("v", done.fn());
    assets().setFailureListener("v", failed.fn());
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(engine.pumpUntil([&] { return net.waiting.size() == 1; })) << attempt;
        if (attempt == 3)
            assets().setUrlVersion("v", 2);
        net.finishPending();
    }
    ASSERT_TRUE(engine.pumpUntil([&] { return net.waiting.size() == 1; }));
    net.finishPending();
    EXPECT_EQ(net.versions, (std::vector<int>{1, 1, 1, 2}));
    EXPECT_TRUE(failed.calls.empty());
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_EQ(bytesText(static_cast<QXByteArray*>(done.calls[0])), "second version");
}

TEST_F(AssetQueueTest, XMLKindsBecomeDocuments)
{
    net.succeed("fx.effect", "<effect name=\"spark\"><life>3</life></effect>");
    Recorder r;
    assets().loadFile("fx.effect", r.fn());
    engine.frame();
    ASSERT_EQ(r.calls.size(), 1u);
    QXXML* xml = assets().getXML("fx.effect");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(r.calls[0], xml);
    EXPECT_EQ(xml->get("name"), "spark");
    EXPECT_EQ(xml->readInt("life"), 3);
    QXWeakRef<QXXML> watch(xml);
    assets().removeResource("fx.effect");
    EXPECT_EQ(assets().getXML("fx.effect"), nullptr);
    EXPECT_EQ(watch.get(), nullptr) << "the queue frees the document it removes";
}

// Every document the queue parsed goes with the queue: nothing else owns one.
TEST(AssetQueueDocuments, TheQueueFreesItsDocumentsWhenItGoes)
{
    std::vector<QXWeakRef<QXXML>> documents;
    std::vector<std::pair<void*, std::string>> announced;
    const int observer = QXAssets::freeObservers().add(
        [&](void* address, const char* rootType) { announced.emplace_back(address, rootType); });
    {
        QXAssets queue;
        for (const char* url : {"a.xml", "b.scene", "c.particle", "d.layout"}) {
            auto bytes = std::make_shared<QXByteArray>();
            const std::string text = "<root n=\"1\"><child>x</child></root>";
            bytes->writeUTFBytes(text);
            bytes->resUrl = url;
            auto* xml = static_cast<QXXML*>(queue.onFileLoaded(bytes, url));
            ASSERT_NE(xml, nullptr) << url;
            EXPECT_EQ(xml->getInt("n"), 1) << url;
            documents.emplace_back(xml);
        }
        // A second load of a url hands out the same document, not a new one.
        EXPECT_EQ(queue.onFileLoaded(std::make_shared<QXByteArray>(), "a.xml"), documents[0].get());
    }
    QXAssets::freeObservers().remove(observer);
    for (const auto& document : documents)
        EXPECT_EQ(document.get(), nullptr);
    ASSERT_EQ(announced.size(), documents.size());
    for (const auto& [address, rootType] : announced)
        EXPECT_EQ(rootType, "QXXML");
}

// Config files, line lists and the last share of kept bytes are the queue's
// alone too: they go with it (LSan reported the config files before), each
// announced first so that script values of them read nil.
TEST(AssetQueueDocuments, TheQueueFreesItsConfigFilesAndTextsWhenItGoes)
{
    std::vector<std::pair<void*, std::string>> announced;
    const int observer = QXAssets::freeObservers().add(
        [&](void* address, const char* rootType) { announced.emplace_back(address, rootType); });
    std::vector<std::pair<void*, std::string>> expected;
    std::weak_ptr<QXByteArray> lastShare;
    QXAssets::Bytes shared = QXAssets::shareBytes(std::make_unique<QXByteArray>());
    {
        QXAssets queue;
        for (const char* url : {"a.ini", "b.txt"}) {
            auto bytes = assets_test::fileBytes(url, "# settings\r\n[default]\r\nx=1\r\n");
            ASSERT_TRUE(queue.ByteArrays.put(url, bytes));
            auto* config = static_cast<QXConfigFile*>(queue.onFileLoaded(bytes, url));
            ASSERT_EQ(config, queue.getConfigFile(url)) << url;
            ASSERT_NE(config, nullptr) << url;
            expected.emplace_back(config, "QXConfigFile");
            expected.emplace_back(const_cast<QXTextLines*>(queue.getLineText(url)), "vector<String>");
            expected.emplace_back(bytes.get(), "QXByteArray");
        }
        lastShare = queue.getSharedBytes("a.ini");
        ASSERT_TRUE(queue.ByteArrays.put("shared.bin", shared));
    }
    std::sort(announced.begin(), announced.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(announced, expected) << "kept bytes someone else shares are not announced";
    EXPECT_TRUE(lastShare.expired());
    EXPECT_EQ(shared.use_count(), 1);
    // Their last holder announces them when it lets go.
    announced.clear();
    void* sharedAddress = shared.get();
    shared.reset();
    QXAssets::freeObservers().remove(observer);
    EXPECT_EQ(announced, (std::vector<std::pair<void*, std::string>>{{sharedAddress, "QXByteArray"}}));
}

// Every kind of engine object the queue builds leaves its table on removal
// and stays alive, held or not: the queue cannot tell from a count whether
// someone still uses it. The object is then no longer the queue's.
TEST_F(AssetQueueTest, RemovedObjectsLeaveTheirTablesAndStayAlive)
{
    const char* urls[] = {"r.mesh", "r.skeleton", "r.map", "r.terrain", "r.png", "anim.txt"};
    for (const char* ext : {".mesh", ".skeleton", ".map", ".terrain", ".png"})
        engine.assets.setBuilder(ext, [](const QXAssets::Bytes&, const std::string&) { return new QXObject(); });
    engine.assets.setLinesBuilder([](const QXTextLines&, const std::string&) { return new QXObject(); });

    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "retained by a holder" : "held by the queue alone");
        std::vector<QXWeakRef<QXObject>> watched;
        Recorder r;
        for (const char* url : urls) {
            net.succeed(url, "bytes");
            assets().loadFile(url, r.fn());
        }
        engine.frames(static_cast<int>(std::size(urls)) + 2);
        ASSERT_EQ(r.calls.size(), std::size(urls));
        for (void* resource : r.calls) {
            auto* object = static_cast<QXObject*>(resource);
            if (held)
                object->retain();
            watched.emplace_back(object);
        }
        for (const char* url : urls)
            assets().removeResource(url);
        engine.frames(2);
        for (std::size_t i = 0; i < watched.size(); ++i) {
            ASSERT_NE(watched[i].get(), nullptr) << urls[i];
            EXPECT_FALSE(watched[i]->isOwnedByEngine()) << urls[i];
            EXPECT_FALSE(assets().isPending(urls[i]));
            EXPECT_EQ(assets().getByteArray(urls[i]), nullptr);
        }
        EXPECT_EQ(assets().getMesh("r.mesh"), nullptr);
        EXPECT_EQ(assets().getAnimationSet("anim.txt"), nullptr);
        for (auto& object : watched)
            delete object.get();
    }
}

// A listener removes the document it was handed: every other listener still
// reads a live one, and the engine code that called them may go on reading
// it until it returns. It is dead to scripts and weak references at once and
// freed at the next flush.
TEST_F(AssetQueueTest, ADocumentRemovedByAListenerStaysReadableUntilTheFlush)
{
    net.succeed("twice.xml", "<root n=\"7\"/>");
    std::vector<std::pair<void*, std::string>> announced;
    const int observer = QXAssets::freeObservers().add(
        [&](void* address, const char* rootType) { announced.emplace_back(address, rootType); });
    struct Remover {
        QXAssets* assets;
        QXWeakRef<QXXML> seen;
        void on(void* resource)
        {
            seen = static_cast<QXXML*>(resource);
            assets->removeResource("twice.xml");
        }
    } remover{&engine.assets, {}};
    struct Reader {
        int read = 0;
        // Memory the queue freed here would be an ASan report.
        void on(void* resource) { read = static_cast<QXXML*>(resource)->getInt("n"); }
    } reader;
    assets().loadFile("twice.xml", QXFunction::fromMethod(&remover, &Remover::on));
    assets().loadFile("twice.xml", QXFunction::fromMethod(&reader, &Reader::on));
    engine.scheduler.advance(16.0f);
    EXPECT_EQ(reader.read, 7);
    EXPECT_TRUE(remover.seen.expired()) << "dead at once";
    EXPECT_EQ(assets().getXML("twice.xml"), nullptr);
    ASSERT_EQ(announced.size(), 1u) << "script values of it read as deleted at once";
    EXPECT_EQ(announced[0].second, "QXXML");
    EXPECT_GT(QXLifetime::pending(), 0) << "its memory waits for the flush";
    QXLifetime::flush();
    EXPECT_EQ(QXLifetime::pending(), 0);
    QXAssets::freeObservers().remove(observer);
}

// A listener that asks for the next of many files the queue already keeps
// (map cells sharing a picture, a chain of cached parts) is completed inside
// its own call. Past a few levels the completion waits for the next load
// step, so the chain runs as a loop over steps instead of one stack level
// per file (it ran the stack out, about 50,000 files deep).
// A listener that asks again for its own kept url goes on being called, one
// round of nested completions a frame, and requests made before it are still
// served: its waiting completion takes turns with them instead of filling
// every load step of the frame.
TEST_F(AssetQueueTest, AListenerAskingForItsOwnUrlAgainNeitherStarvesTheQueueNorFillsTheFrame)
{
    ASSERT_TRUE(assets().ByteArrays.put("self.bin", fileBytes("self.bin", "s")));
    net.succeed("earlier.bin", "e");
    Recorder earlier;
    assets().loadFile("earlier.bin", earlier.fn());
    struct Again {
        QXAssets* assets;
        int calls = 0;
        void on(void*)
        {
            ++calls;
            assets->loadFile("self.bin", QXFunction::fromMethod(this, &Again::on));
        }
    } again{&engine.assets};
    assets().loadFile("self.bin", QXFunction::fromMethod(&again, &Again::on));
    EXPECT_EQ(again.calls, QXAssets::kMostNestedCompletions);
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        const int before = again.calls;
        engine.frame();
        EXPECT_GT(again.calls, before);
        EXPECT_LE(again.calls - before, QXAssets::kMostNestedCompletions);
    }
    ASSERT_EQ(earlier.calls.size(), 1u);
    EXPECT_EQ(bytesText(static_cast<QXByteArray*>(earlier.calls[0])), "e");
    assets().removeResource("self.bin");
}

TEST_F(AssetQueueTest, ListenersLoadingKeptFilesInTurnDoNotRecursePerFile)
{
    constexpr int kFiles = 50000;
    for (int i = 0; i < kFiles; ++i) {
        const std::string url = "cell" + std::to_string(i) + ".bin";
        ASSERT_TRUE(assets().ByteArrays.put(url, fileBytes(url, "c")));
    }
    struct Chain {
        QXAssets* assets;
        int next = 0;
        int depth = 0;
        int deepest = 0;
        void on(void*)
        {
            ++depth;
            deepest = std::max(deepest, depth);
            if (++next < kFiles)
                assets->loadFile("cell" + std::to_string(next) + ".bin", QXFunction::fromMethod(this, &Chain::on));
            --depth;
        }
    } chain{&engine.assets};
    assets().loadFile("cell0.bin", QXFunction::fromMethod(&chain, &Chain::on));
    EXPECT_LE(chain.deepest, QXAssets::kMostNestedCompletions);
    EXPECT_GT(chain.next, 1) << "the first levels still complete at once";
    for (int steps = 0; chain.next < kFiles && steps < kFiles; ++steps)
        assets().loadStep();
    EXPECT_EQ(chain.next, kFiles);
    EXPECT_LE(chain.deepest, QXAssets::kMostNestedCompletions);
    EXPECT_EQ(assets().deferredCompletions(), 0);

    // A url removed while its completion waits is dropped, not completed.
    struct Nest {
        QXAssets* assets;
        int level = 0;
        void on(void*)
        {
            ++level;
            assets->loadFile("cell" + std::to_string(level) + ".bin", QXFunction::fromMethod(this, &Nest::on));
        }
    } nest{&engine.assets};
    assets().loadFile("cell0.bin", QXFunction::fromMethod(&nest, &Nest::on));
    EXPECT_EQ(nest.level, QXAssets::kMostNestedCompletions);
    const std::string waiting = "cell" + std::to_string(QXAssets::kMostNestedCompletions) + ".bin";
    ASSERT_EQ(assets().deferredCompletions(), 1);
    EXPECT_TRUE(assets().isPending(waiting));
    assets().removeResource(waiting);
    assets().loadStep();
    EXPECT_EQ(nest.level, QXAssets::kMostNestedCompletions) << "the removed url is not completed";
    EXPECT_EQ(assets().deferredCompletions(), 0);
}
