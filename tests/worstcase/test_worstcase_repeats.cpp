// The worst-case sweep's repeats: each kind loaded, played, downloaded,
// kept, shown or cloned as many times at once as the engine allows (the
// sounds that may play, the loader's slots, the kept files, the records of
// packs, the layouts of one file and their copies), the peak of live bytes
// of the whole session measured and judged against the kind's session total
// (WorstCaseSweep.h, "Session totals" in docs/LIMITS.md). A budget that
// holds for one call must hold for the calls a game repeats.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WorstCaseFiles.h"
#include "WorstCaseSceneFiles.h"
#include "WorstCaseSweep.h"
#include "assets/PackWriter.h"
#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "assets/QXStepLoader.h"
#include "assets/Win32Loader.h"
#include "core/QXEventDispatcher.h"
#include "core/QXLifetime.h"
#include "core/QXXMLTree.h"
#include "effects/QXEffectSystem.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTemplete.h"
#include "particles/QXParticleTempleteCache.h"
#include "platform/sound/QXSoundWindow.h"
#include "platform/sound/Win32Sound.h"
#include "platform/sound/Win32SoundManager.h"
#include "tests/assets/AssetsTestSupport.h"
#include "tests/support/TempFolder.h"
#include "ui/QXComponent.h"
#include "ui/QXLayout.h"

// The test HTTP server is the asset tests' (its script lives beside them).
#undef QX_TEST_DATA_DIR
#define QX_TEST_DATA_DIR QX_SOURCE_DIR "/tests/assets"
#include "tests/assets/LocalHttpServer.h"

namespace {

using worstcase::Input;
using worstcase::pump;
using worstcase::repeated;
using worstcase::scale;
using worstcase::silentMp3;

// The PCM a frame of silentMp3 decodes to: 576 stereo 16-bit samples.
constexpr std::uint64_t kPcmPerFrame = 576 * 4;

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The window sounds play for, always shown.
class ShownWindow : public QXEventDispatcher, public QXSoundWindow {
public:
    QXEventDispatcher* getSoundDispatcher() override { return this; }
    HWND getSoundWindowHandle() override { return reinterpret_cast<HWND>(this); }
    bool isSoundShown() override { return true; }
};

// A session of sounds: files written next to the test, each played by some
// of the sounds, all playing (or refused) together before they go.
class SoundSession {
public:
    SoundSession() : mDir("worstcase-sounds"), mEngine(mDir.folder() + "data/")
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        QXAssets::RES_CACHE = false;
        mManager.init(&mWindow);
        mEngine.frame();
    }
    ~SoundSession() { mEngine.assets.dispose(); }

    bool ready() const { return mManager.ready; }
    Win32SoundManager& manager() { return mManager; }

    // Plays `plays` sounds over `files` files of `frames` frames each (the
    // plays spread over the files in turn), each asked for once the last one
    // plays (a sound whose file is still on its way is taken over by the
    // next request, so this is as many at once as a game can have). True
    // when every play ended playing or refused by the sounds' total, and at
    // least one played.
    bool play(std::size_t files, std::size_t plays, std::size_t frames)
    {
        const std::string bytes = silentMp3(frames);
        std::vector<std::string> urls;
        for (std::size_t i = 0; i < files; ++i) {
            urls.push_back(mDir.file("s" + std::to_string(++mSerial) + ".mp3"));
            writeBytes(urls.back(), bytes);
        }
        std::vector<assets_test::Recorder> refused(files);
        for (std::size_t i = 0; i < files; ++i)
            mEngine.assets.setFailureListener(urls[i], refused[i].fn());
        std::vector<Win32Sound*> sounds;
        const auto settled = [&](std::size_t i) { return sounds[i]->hasData() || !refused[i % files].calls.empty(); };
        bool ended = true;
        {
            worstcase::QuietStdout quiet;
            for (std::size_t i = 0; i < plays; ++i) {
                auto* sound = static_cast<Win32Sound*>(mManager.playSound(urls[i % files], false, 0));
                if (!sound)
                    break;
                sounds.push_back(sound);
                ended =
                    ended && mEngine.pumpUntil(
                                 [&] { return sounds[i]->isPlaying() || !refused[i % files].calls.empty(); }, 60000);
            }
            ended = ended && sounds.size() == plays &&
                    mEngine.pumpUntil(
                        [&] {
                            for (std::size_t i = 0; i < sounds.size(); ++i)
                                if (!settled(i))
                                    return false;
                            return true;
                        },
                        60000);
        }
        bool played = false;
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            played = played || sounds[i]->isPlaying();
            ended = ended && (sounds[i]->isPlaying() || !refused[i % files].calls.empty());
        }
        for (Win32Sound* sound : sounds)
            mManager.destroySound(sound);
        for (std::size_t i = 0; i < files; ++i) {
            mEngine.assets.removeFailureListener(urls[i], refused[i].fn());
            mEngine.assets.removeResource(urls[i]);
        }
        // The last sound of a file takes its PCM with it; a decode given up
        // is joined once it has seen its cancel.
        mEngine.pumpUntil([&] { return mManager.pcmBytesHeld() == 0 && !mManager.soundFiles().busy(); }, 60000);
        return ended && played;
    }

private:
    TempFolder mDir;
    assets_test::Engine mEngine;
    ShownWindow mWindow;
    Win32SoundManager mManager;
    int mSerial = 0;
};

}  // namespace

// Every play of a file shares its one decode, and the PCM of all files is
// one total (a decode that would pass it is refused): a game that repeats
// an effect, each play started once the last one plays, held a decode per
// play (32 plays of a 1 MB file took 3 GB). The units: the PCM of the files
// played, each once and at most the sounds' total, and the files' bytes.
TEST(WorstCaseRepeats, Sounds)
{
    assets_test::StaticSettingsGuard settings;
    SoundSession session;
    ASSERT_TRUE(session.ready());
    Win32SoundManager& manager = session.manager();
    // The short form lowers the sounds' total so that a few files reach it;
    // the long form keeps the engine's own.
    const bool longForm = scale() > 1;
    if (!longForm)
        manager.limits.pcmBytes = std::uint64_t(12) << 20;
    const std::size_t frames = 1000 * scale();
    const std::size_t fileBytes = silentMp3(frames).size();
    const auto units = [&](std::size_t files) {
        const std::uint64_t pcm = std::min<std::uint64_t>(files * frames * kPcmPerFrame, manager.limits.pcmBytes);
        return static_cast<double>(pcm + files * fileBytes);
    };
    const std::size_t most = Win32SoundManager::kMaxPlaying;
    EXPECT_TRUE(repeated(
                    "sounds of one file", most,
                    [&](std::size_t plays) {
                        return Input{std::to_string(plays), units(1)};
                    },
                    [&](const std::string& plays) { return session.play(1, std::stoul(plays), frames); })
                    .loaded);
    EXPECT_TRUE(
        repeated(
            "sounds of many files", most,
            [&](std::size_t files) {
                return Input{std::to_string(files), units(files)};
            },
            [&](const std::string& files) { return session.play(std::stoul(files), std::stoul(files), frames); })
            .loaded);
}

namespace {

// text as the test server's /gzip/ answer carries it: its bytes on the wire.
std::size_t gzippedSize(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    const std::size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

// Loads the urls together and runs frames until each has arrived or failed;
// answers how many arrived. Takes every one out of the queue afterwards.
class Arrivals {
public:
    explicit Arrivals(std::size_t count) : mDone(count), mFailed(count) {}

    void ask(QXAssets& assets, const std::string& url)
    {
        const std::size_t i = mUrls.size();
        mUrls.push_back(url);
        assets.loadFile(url, mDone[i].fn());
        assets.setFailureListener(url, mFailed[i].fn());
    }
    bool settled() const
    {
        for (std::size_t i = 0; i < mUrls.size(); ++i)
            if (mDone[i].calls.empty() && mFailed[i].calls.empty())
                return false;
        return true;
    }
    std::size_t arrived() const
    {
        return static_cast<std::size_t>(std::count_if(mDone.begin(), mDone.begin() + mUrls.size(),
                                                      [](const assets_test::Recorder& r) { return !r.calls.empty(); }));
    }
    void forget(QXAssets& assets)
    {
        for (std::size_t i = 0; i < mUrls.size(); ++i) {
            assets.removeFailureListener(mUrls[i], mFailed[i].fn());
            assets.removeResource(mUrls[i]);
        }
    }

private:
    std::vector<std::string> mUrls;
    std::vector<assets_test::Recorder> mDone;
    std::vector<assets_test::Recorder> mFailed;
};

}  // namespace

// Files read from the disk, one for every loader slot, each kept whole: the
// files the queue keeps are one total (limits.keptBytes), past which a file
// fails to load. The short form lowers the total so that a few files reach
// it. The units: the files' bytes, at most the total, and the one file read
// past it.
TEST(WorstCaseRepeats, KeptFiles)
{
    assets_test::StaticSettingsGuard settings;
    TempFolder dir("worstcase-kept");
    assets_test::Engine engine(dir.folder() + "data/");
    QXAssets::RES_CACHE = false;
    ASSERT_TRUE(engine.assets.setLoaderCount(QXAssets::kMaxLoaderCount));
    engine.assets.limits.keptBytes = std::uint64_t(4) << 20 << (scale() > 1 ? 3 : 0);
    const std::size_t fileBytes = std::size_t(256) << 10 << (scale() > 1 ? 3 : 0);
    const std::string contents(fileBytes, 'k');
    int serial = 0;
    const auto load = [&](const std::string& text) {
        const std::size_t count = std::stoul(text);
        Arrivals files(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string url = dir.file("k" + std::to_string(++serial) + ".bin");
            writeBytes(url, contents);
            files.ask(engine.assets, url);
        }
        const bool settled = [&] {
            worstcase::QuietStdout quiet;
            return engine.pumpUntil([&] { return files.settled(); }, 60000);
        }();
        const bool kept = settled && files.arrived() > 0;
        files.forget(engine.assets);
        return kept;
    };
    EXPECT_TRUE(repeated(
                    "kept files of every loader slot", QXAssets::kMaxLoaderCount,
                    [&](std::size_t count) {
                        const double held =
                            std::min<double>(double(count * fileBytes), double(engine.assets.limits.keptBytes));
                        return Input{std::to_string(count), held + double(fileBytes)};
                    },
                    load)
                    .loaded);
}

// Many small answers, one for every loader slot, each a gzipped document
// that inflates past what its bytes earn (64 a byte) within what one answer
// may make (1 MiB more): what they make past the ratio comes from one
// allowance all kept files share, so only the first few are kept. 64 answers
// of about a kilobyte inflating to 1 MiB of elements each held 1.5 GB (the
// long form's case). The short form sends a quarter of a megabyte each and
// lowers the shared allowance. The units: the documents the queue may keep,
// what their bytes earn and the shared allowance.
TEST(WorstCaseRepeats, DownloadsInEveryLoaderSlot)
{
    assets_test::StaticSettingsGuard settings;
    TempFolder dir("worstcase-downloads");
    std::filesystem::create_directories(dir.path() + "/www");
    assets_test::LocalHttpServer server(dir.file("www"), dir.file("port"));
    ASSERT_TRUE(server.ok()) << "test HTTP server did not start";
    const HttpDownload::Settings kept = Win32Loader::httpSettings;
    // Nothing here stalls: a loaded machine may take its time.
    Win32Loader::httpSettings.totalTimeoutMs = 30000;
    assets_test::Engine engine(dir.folder() + "data/");
    QXAssets::RES_CACHE = false;
    ASSERT_TRUE(engine.assets.setLoaderCount(QXAssets::kMaxLoaderCount));
    const bool longForm = scale() > 1;
    if (!longForm)
        engine.assets.limits.sharedAllowance = std::uint64_t(1) << 20;
    const std::size_t documentBytes = longForm ? std::size_t(1) << 20 : std::size_t(256) << 10;
    const std::string document = "<r>" + worstcase::repeat("<a/>", (documentBytes - 7) / 4) + "</r>";
    writeBytes(dir.file("www/d.xml"), document);
    const double earned = double(Win32Loader::httpSettings.inflateRatio) * double(gzippedSize(document));
    int serial = 0;
    const auto load = [&](const std::string& text) {
        const std::size_t count = std::stoul(text);
        Arrivals answers(count);
        for (std::size_t i = 0; i < count; ++i)
            answers.ask(engine.assets, server.url("/gzip/d.xml?" + std::to_string(++serial) + ".xml"));
        const bool settled = [&] {
            worstcase::QuietStdout quiet;
            return engine.pumpUntil([&] { return answers.settled(); }, 60000);
        }();
        const bool kept = settled && answers.arrived() > 0;
        answers.forget(engine.assets);
        return kept;
    };
    EXPECT_TRUE(repeated(
                    "downloads of documents in every loader slot", QXAssets::kMaxLoaderCount,
                    [&](std::size_t count) {
                        const double whole = double(count) * double(document.size());
                        return Input{
                            std::to_string(count),
                            std::min(whole, double(count) * earned + double(engine.assets.limits.sharedAllowance))};
                    },
                    load)
                    .loaded);
    Win32Loader::httpSettings = kept;
}

// Packs of records that each inflate a thousand times what they hold, every
// record kept as the pack arrives, read step by step and at once: what the
// records make past 64 bytes a byte they hold comes from the allowance all
// kept files share (a pack of four records of 240 MiB of zeros, under 1 MB,
// held a gigabyte). The units: the packs' bytes and what their records may
// be kept as, what their bytes earn and the shared allowance.
TEST(WorstCaseRepeats, PackRecords)
{
    assets_test::StaticSettingsGuard settings;
    TempFolder dir("worstcase-packs");
    assets_test::Engine engine(dir.folder() + "data/");
    QXAssets::RES_CACHE = false;
    const std::size_t records = 16 * scale();
    const std::size_t recordBytes = std::size_t(1) << 20;
    int serial = 0;
    PackWriter writer;
    for (std::size_t i = 0; i < records; ++i)
        ASSERT_TRUE(writer.add("r" + std::to_string(i) + ".bin", std::string(recordBytes, '\0')));
    const double packBytes = double(writer.bytes().size());
    const double earned = double(engine.assets.limits.inflateRatio) * (packBytes / double(records));
    for (const bool stepLoaded : {false, true}) {
        SCOPED_TRACE(stepLoaded ? "step loaded" : "inflated on arrival");
        QXAssets::STEP_LOADED = stepLoaded;
        const auto load = [&](const std::string& text) {
            const std::size_t count = std::stoul(text);
            std::vector<std::string> packs;
            assets_test::Recorder arrived;
            for (std::size_t p = 0; p < count; ++p) {
                // Each pack's records under a folder of their own.
                const std::string folder = dir.file("p" + std::to_string(++serial));
                std::filesystem::create_directories(folder);
                packs.push_back(folder + "/p.pack");
                writeBytes(packs.back(), std::string(writer.bytes().begin(), writer.bytes().end()));
                engine.assets.loadFile(packs.back(), arrived.fn());
            }
            const bool settled = [&] {
                worstcase::QuietStdout quiet;
                return engine.pumpUntil(
                    [&] { return arrived.calls.size() == count && engine.stepLoader.getSteps().empty(); }, 60000);
            }();
            std::size_t kept = 0;
            for (const std::string& pack : packs) {
                const std::string folder = pack.substr(0, pack.size() - 6);
                for (std::size_t i = 0; i < records; ++i) {
                    const std::string url = folder + "r" + std::to_string(i) + ".bin";
                    kept += engine.assets.getByteArray(url) != nullptr;
                    engine.assets.removeResource(url);
                }
            }
            for (void* pack : arrived.calls)
                delete static_cast<QXPackFile*>(pack);
            for (const std::string& pack : packs)
                engine.assets.removeResource(pack);
            return settled && kept > 0;
        };
        EXPECT_TRUE(repeated(
                        stepLoaded ? "packs, step loaded" : "packs, inflated on arrival", 4,
                        [&](std::size_t count) {
                            const double whole = double(count * records * recordBytes);
                            const double held = std::min(
                                whole, double(count * records) * earned + double(engine.assets.limits.sharedAllowance));
                            return Input{std::to_string(count), double(count) * packBytes + held};
                        },
                        load)
                        .loaded);
    }
}

// One layout file shown by many layouts at once, and its built widgets
// cloned as many times: each copy costs its widgets, while the document is
// read once for all of them. A layout of 100 widgets (800 in the long form)
// shown 16 times, then its top cloned 16 times. The units: the layout's
// bytes for every copy.
TEST(WorstCaseRepeats, LayoutsShownAndCloned)
{
    story_test::StoryEngine engine;
    worstcase::FileSets sets(engine);
    const std::string layout =
        "<component name=\"top\">" +
        worstcase::repeat("<component name=\"c\" type=\"component\" x=\"1\" y=\"2\" width=\"64\" height=\"64\"/>",
                          100 * scale()) +
        "</component>";
    const worstcase::Files files{{"l.xml", layout}};
    const auto session = [&](bool cloned) {
        return [&, cloned](const std::string& text) {
            const std::size_t count = std::stoul(text);
            const std::string folder = sets.serve(sets.add(files).data);
            std::vector<QXLayout*> layouts;
            bool built = true;
            for (std::size_t i = 0; i < (cloned ? 1 : count); ++i) {
                layouts.push_back(QXLayout::createObj());
                layouts.back()->setLayout(folder + "l.xml");
                built = built && pump(engine, [&] { return layouts.back()->numChildren() > 0; });
            }
            QXComponent* holder = QXComponent::createObj();
            holder->initWithEmpty();
            for (std::size_t i = 0; cloned && built && i < count; ++i)
                built = layouts.front()->clone(holder) != nullptr;
            engine.frames(4);
            for (QXLayout* shown : layouts)
                shown->dispose();
            holder->dispose();
            engine.endFrame();
            return built;
        };
    };
    const auto make = [&](std::size_t count) {
        return Input{std::to_string(count), double(count) * double(layout.size())};
    };
    EXPECT_TRUE(repeated("layouts of one file shown", 16, make, session(false)).loaded);
    EXPECT_TRUE(repeated("layouts of one file cloned", 16, make, session(true)).loaded);
}

// One effect file made into many effects at once: each copy makes its own
// particle systems (an effect keeps up to 256), while the documents are read
// once for all of them. An effect of 256 particles naming one particle file,
// made 16 times (128 in the long form) and started. Off the stage nothing
// emits: the particles a played copy adds (30 a system at most) are not in
// this measure. The units: the bytes of the effect and its particle file for
// every copy.
TEST(WorstCaseRepeats, EffectsOfOneFile)
{
    story_test::StoryEngine engine;
    worstcase::FileSets sets(engine);
    const bool packs = QXEffectSystem::sLoadUsePack;
    QXEffectSystem::sLoadUsePack = false;
    const std::string particle =
        "<particle><quota>30</quota><emitter type=\"point\"><rate>1000</rate><life>5</life></emitter>" +
        worstcase::repeat(
            "<affector type=\"linear_force\"><interpolation>1</interpolation><controller time=\"0\">"
            "<force_vector>0,0,-50</force_vector></controller></affector>",
            4) +
        "</particle>";
    std::string effect = "<effect duration=\"10\">";
    for (int i = 0; i < 256; ++i)
        effect += "<particle file=\"@/p.particle\" name=\"P" + std::to_string(i) + "\" group=\"g\"/>";
    effect += "</effect>";
    const worstcase::Files files{{"p.particle", particle}, {"e.effect", effect}};
    const auto load = [&](const std::string& text) {
        const std::size_t count = std::stoul(text);
        const std::string folder = sets.serve(sets.add(files).data);
        std::vector<std::unique_ptr<QXEffectSystem>> effects;
        bool made = true;
        for (std::size_t i = 0; i < count; ++i) {
            effects.emplace_back(QXEffectSystem::createObj());
            effects.back()->setEffect(folder + "e.effect", false);
            made = made && pump(engine, [&] { return effects.back()->isInited(); });
            effects.back()->replay();
        }
        engine.frames(4);
        effects.clear();
        engine.endFrame();
        return made;
    };
    EXPECT_TRUE(repeated(
                    "effects of one file made", 16 * scale(),
                    [&](std::size_t count) {
                        return Input{std::to_string(count), double(count) * double(particle.size() + effect.size())};
                    },
                    load)
                    .loaded);
    QXEffectSystem::sLoadUsePack = packs;
}

// Every distinct particle file is recorded once for the session, and all
// recordings share one byte total: files past it are simulated live. The
// short form lowers the total to 4 MiB (the engine's is 256 MiB); 48 files
// of a second of 30 particles ask for about 20 MB. The units: the bytes the
// recordings may hold (at most the total) and the files'.
TEST(WorstCaseRepeats, ParticleRecordings)
{
    story_test::StoryEngine engine;
    QXParticleTempleteCache& cache = QXParticleTempleteCache::instance();
    cache.clear();
    const std::size_t engineTotal = cache.byteLimit();
    cache.setByteLimit(std::size_t{4} << 20);
    const std::string particle =
        "<particle><quota>30</quota><time_to_live_min>1</time_to_live_min><time_to_live_max>1</time_to_live_max>"
        "<durationTime>1</durationTime><emitter type=\"point\"><emission_rate>60</emission_rate>"
        "<velocity_min>10</velocity_min><velocity_max>10</velocity_max></emitter></particle>";
    QXXMLTree doc;
    doc.loadText(particle);
    ASSERT_TRUE(doc.node());
    std::unique_ptr<QXStepLoader> ownLoader;
    if (!QXStepLoader::instance)
        ownLoader = std::make_unique<QXStepLoader>();
    QXStepLoader* loader = QXStepLoader::instance;
    int serial = 0;
    // Each file under its own url; every recording stepped to its end.
    const auto load = [&](const std::string& text) {
        const std::size_t count = std::stoul(text);
        ++serial;
        QXDisplayContainer root;
        std::vector<std::unique_ptr<QXParticleSystemRender>> systems;
        for (std::size_t i = 0; i < count; ++i) {
            systems.emplace_back(QXParticleSystemRender::createObj());
            root.addChild(systems.back().get());
            systems.back()->setResUrl("worst/r" + std::to_string(serial) + "_" + std::to_string(i) + ".particle");
            worstcase::QuietStdout quiet;
            systems.back()->loadXML(&doc);
        }
        for (int step = 0; step < 100000 && loader->loadStep(); ++step) {
        }
        // Recorded to the end, or simulated live past the total.
        bool within = cache.heldBytes() <= cache.byteLimit() && cache.size() > 0;
        for (const auto& system : systems) {
            const QXParticleTemplete* recording = system->getTemplete();
            within =
                within && (recording ? recording->getState() == QXParticleTemplete::FINISHED : !system->mUseTemplete);
        }
        root.removeChildren();
        systems.clear();
        cache.clear();
        QXLifetime::flush();
        return within;
    };
    // What one file's recording holds once it ends.
    ASSERT_TRUE(load("1"));
    std::size_t one = 0;
    {
        QXDisplayContainer root;
        std::unique_ptr<QXParticleSystemRender> system(QXParticleSystemRender::createObj());
        root.addChild(system.get());
        system->setResUrl("worst/one.particle");
        system->loadXML(&doc);
        while (loader->loadStep()) {
        }
        one = cache.heldBytes();
        root.removeChildren();
    }
    cache.clear();
    ASSERT_GT(one, 0u);
    EXPECT_TRUE(repeated(
                    "particle recordings", 48 * scale(),
                    [&](std::size_t count) {
                        const double held = std::min(double(count) * double(one), double(cache.byteLimit()));
                        return Input{std::to_string(count), held + double(count) * double(particle.size())};
                    },
                    load)
                    .loaded);
    cache.setByteLimit(engineTotal);
}
