// Pack files, which are downloaded content: any bytes read as a pack, step
// by step or all at once, settle without a fault; what one pack inflates to
// and what the queue keeps stay within their bounds; and a pack's listeners
// take counts only on the textures its files became, which it gives back
// when it is disposed.
//
// The first byte's low bits choose how the input is read: 1 inflates the
// records one per load step, 2 makes the pack's "a.png" an alias of its
// "a.ini", 4 switches RES_PUSH on while the records inflate, 8 reads the
// root file as the pack's bytes as they are, and 16 adds a copy of the pack
// as a record of itself. Without 8 the rest of the input is a set of files
// (FuzzArchive.h) written as the pack's records in order, the root file's
// bytes after them (a damaged tail, or nothing).
#include "FuzzAssets.h"
#include "FuzzCheck.h"

#include <string>
#include <vector>

#include "assets/PackWriter.h"
#include "assets/QXPackFile.h"
#include "assets/QXPackStepLoad.h"
#include "render/RenderModule.h"

namespace {

const char* const kPackUrl = "pk/fuzz.pack";
constexpr uint64_t kPackBytes = 256 << 10;
constexpr uint64_t kKeptBytes = 1 << 20;

EngineModules& modules()
{
    static EngineModules* entered = [] {
        auto* m = new EngineModules();
        registerRenderModule(*m);
        return m;
    }();
    return *entered;
}

std::string builtPack(const fuzz_assets::Archive& archive, bool nested)
{
    PackWriter w;
    for (size_t i = 1; i < archive.order.size(); ++i) {
        // Names under the pack's folder are written relative to it.
        std::string name = archive.order[i];
        if (name.compare(0, 3, "pk/") == 0)
            name.erase(0, 3);
        const std::string& body = *archive.find(archive.order[i]);
        w.add(name, body);
    }
    if (nested) {
        const std::vector<uint8_t> inner = w.bytes();
        w.add("inner.pack", inner.data(), inner.size());
    }
    std::string bytes(w.bytes().begin(), w.bytes().end());
    return bytes + *archive.find(archive.order[0]);
}

struct Settings {
    bool stepLoaded = QXAssets::STEP_LOADED;
    bool push = QXAssets::RES_PUSH;
    ~Settings()
    {
        QXAssets::STEP_LOADED = stepLoaded;
        QXAssets::RES_PUSH = push;
    }
};

void checkBounds(const QXAssets& assets)
{
    FUZZ_CHECK(assets.ByteArrays.totalBytes() <= kKeptBytes);
    for (const auto& [url, pack] : assets.PackFiles)
        FUZZ_CHECK(pack->inflatedBytes() <= kPackBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kFuzzMaxInput)
        return 0;
    const uint8_t flags = data[0];
    fuzz_assets::Archive input = fuzz_assets::split(data + 1, size - 1, kPackUrl);
    fuzz_assets::Archive archive;
    const std::string root = *input.find(kPackUrl);
    archive.add(kPackUrl, (flags & 8) ? root : builtPack(input, (flags & 16) != 0));

    Settings settings;
    QXAssets::STEP_LOADED = (flags & 1) != 0;
    QXAssets::RES_PUSH = false;
    fuzz_assets::Store store(archive, modules());
    QXAssets& assets = store.assets;
    assets.limits.packBytes = kPackBytes;
    assets.limits.keptBytes = kKeptBytes;
    if (flags & 2)
        assets.setTextureAlias("pk/a.ini", "pk/a.png");
    // Any bytes make a texture, mesh or skeleton here, so the counts the
    // packs take are exercised whatever the records hold.
    for (const char* extension : {".png", ".jpg", ".atf", ".dds", ".mesh", ".skeleton"})
        assets.setBuilder(extension, [](const QXAssets::Bytes&, const std::string&) { return new QXObject(); });

    int arrived = 0;
    struct Counter {
        int* count;
        void on(void*) { ++*count; }
    } counter{&arrived};
    assets.loadFile(kPackUrl, QXFunction::fromMethod(&counter, &Counter::on));
    store.frames(1);
    if (flags & 4)
        QXAssets::RES_PUSH = true;
    // Every record is one step, sixteen steps a frame: enough frames for
    // the largest pack an input can hold.
    for (int frame = 0; frame < 1024 && !(QXPackStepLoad::active.empty() && store.idle()); ++frame) {
        store.frames(1);
        checkBounds(assets);
    }
    QXAssets::RES_PUSH = false;
    FUZZ_CHECK(arrived <= 1);
    FUZZ_CHECK(QXPackStepLoad::active.empty());
    checkBounds(assets);

    // Asking again for what the packs brought completes at once from the
    // kept bytes; then the packs give their counts back.
    std::vector<std::string> files;
    for (const auto& [url, pack] : assets.PackFiles)
        files.insert(files.end(), pack->getFiles().begin(), pack->getFiles().end());
    for (const std::string& file : files)
        assets.loadFile(file, QXFunction::fromMethod(&counter, &Counter::on));
    store.frames(2);
    checkBounds(assets);
    for (const auto& [url, pack] : assets.PackFiles)
        pack->dispose();
    for (const auto* table : {&assets.Textures, &assets.Meshes, &assets.Skeletons}) {
        for (const auto& [url, object] : *table)
            FUZZ_CHECK(object->refCount == 1);
    }
    return 0;
}
