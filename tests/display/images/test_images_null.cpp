// Image and layer behaviour that needs no pixels, drawn on the null device
// so that leak detection covers it.
#include "images/ImageTestSupport.h"

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/QXPackFile.h"
#include "assets/QXPackStepLoad.h"
#include "core/QXByteArray.h"
#include "core/QXDisposePool.h"
#include "core/QXWeakRef.h"
#include "display/QXGlowRecord.h"
#include "display/QXImageAnim.h"
#include "display/QXLayer.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "display/QXResourceManager.h"
#include "display/QXStage.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "render/QXTextureSources.h"

namespace {

TEST_F(ImagePixelTest, RenderTextureCreateIgnoresBadSizesAndReplacesItsTarget)
{
    QXRenderTexture texture;
    texture.create(32, 16);
    QXTexture* first = texture.wrapped;
    ASSERT_NE(first, nullptr);
    const int bad[][2] = {{0, 100}, {-5, 100}, {100, 0}, {4096, 16}, {16, 4096}};
    for (const auto& size : bad) {
        texture.create(size[0], size[1]);
        EXPECT_EQ(texture.wrapped, first) << size[0] << " x " << size[1];
        EXPECT_EQ(texture.width, 32);
        EXPECT_EQ(texture.height, 16);
    }
    // The replaced target is freed with its device texture (ASan watches).
    QXContext::instance->beginFrame();
    texture.draw(root);
    QXContext::instance->endFrame();
    EXPECT_TRUE(texture.hasGPU());
    texture.create(8, 8);
    EXPECT_NE(texture.wrapped, nullptr);
    EXPECT_EQ(texture.width, 8);
    EXPECT_FALSE(texture.hasGPU());
    texture.dispose();
}

// An image freed without dispose lets go of its texture as dispose does:
// a texture it was shown gets its count back (it stayed held for the run),
// one made from the image's pixels goes with it unless someone retained it.
TEST_F(ImagePixelTest, AnImageFreedWithoutDisposeLetsGoOfItsTexture)
{
    std::unique_ptr<QXTexture> shown(QXContext::instance->createTexture(2, 2, 0, false, false, solid(2, 2, kWhite)));
    ASSERT_NE(shown, nullptr);
    const int before = shown->refCount;
    auto* image = new QXImage();
    image->setTexture(shown.get());
    EXPECT_EQ(shown->refCount, before + 1);
    delete image;
    EXPECT_EQ(shown->refCount, before);

    // A texture made from pixels that another holder retained stays, with
    // its count less the image's.
    auto* maker = new QXImage();
    maker->setBitmapData(solid(2, 2, kWhite));
    QXWeakRef<QXTexture> made(maker->texture);
    ASSERT_TRUE(made);
    made->retain();
    const int held = made->refCount;
    delete maker;
    ASSERT_TRUE(made);
    EXPECT_EQ(made->refCount, held - 1);
    made->release();
    made->dispose();
    QXTextureSources::forget(made.get());
    delete made.get();

    // Alone, it goes with the image (ASan reports a leak otherwise).
    auto* alone = new QXImage();
    alone->setBitmapData(solid(2, 2, kWhite));
    QXWeakRef<QXTexture> only(alone->texture);
    delete alone;
    EXPECT_FALSE(only);
    shown->dispose();
}

TEST_F(AssetImageTest, AssetPurgeForgetsOnlyUncountedTexturesIdleForThreeMinutes)
{
    struct Entry {
        const char* url;
        int idleMs;
        bool held;
        bool purged;
    } entries[] = {
        {"idle.png", 180001, false, true},
        {"held.png", 500000, true, false},
        {"boundary.png", 180000, false, false},
        {"recent.png", 1000, false, false},
    };
    while (QXScheduler::instance()->getRunningTime() < 200000.0f)
        advance(1000);
    const int now = static_cast<int>(QXScheduler::instance()->getRunningTime());
    std::vector<std::unique_ptr<QXTexture>> made;
    std::vector<std::weak_ptr<QXByteArray>> bytes;
    for (const Entry& e : entries) {
        QXTexture* t = QXContext::instance->createTexture(1, 1, 0, false, false, solid(1, 1, kWhite));
        t->lastUseMs = now - e.idleMs;
        if (e.held)
            t->retain();
        assets->Textures[e.url] = t;
        // The file bytes the texture factory keeps for uploading again.
        QXAssets::Bytes file = QXAssets::shareBytes(std::make_unique<QXByteArray>());
        file->init(1024);
        ASSERT_TRUE(assets->ByteArrays.put(e.url, file));
        QXTextureSources::keep(t, file);
        bytes.push_back(file);
        made.emplace_back(t);
    }
    QXResourceManager::instance()->purge();
    for (size_t i = 0; i < std::size(entries); ++i) {
        const Entry& e = entries[i];
        EXPECT_EQ(assets->Textures.count(e.url) == 0, e.purged) << e.url;
        // A purged texture is drawn by nothing: it goes at the end of the
        // frame and its bytes with it.
        EXPECT_EQ(QXDisposePool::instance()->contains(made[i].get()), e.purged) << e.url;
        if (e.purged)
            made[i].release();
    }
    QXDisposePool::instance()->deleteCurrent();
    for (size_t i = 0; i < std::size(entries); ++i)
        EXPECT_EQ(bytes[i].expired(), entries[i].purged) << entries[i].url;
    assets->Textures.clear();
    assets->ByteArrays.clear();
    for (auto& t : made)
        if (t)
            t->dispose();
}

// Meshes, skeletons and packs that only the queue holds are deleted by the
// purge, not just disposed (they leaked before). What a holder still counts
// stays; a pack still inflating goes once its step load is done.
TEST_F(AssetImageTest, AssetPurgeDeletesIdleModelsAndPacksNobodyHolds)
{
    while (QXScheduler::instance()->getRunningTime() < 200000.0f)
        advance(1000);
    const int now = static_cast<int>(QXScheduler::instance()->getRunningTime());
    auto idle = [now](QXObject* object) {
        object->lastUseMs = now - QXResourceManager::kIdleLimitMs - 1;
        return object;
    };
    QXWeakRef<QXObject> mesh = idle(new QXObject());
    QXWeakRef<QXObject> heldMesh = idle(new QXObject());
    heldMesh->retain();
    QXWeakRef<QXObject> skeleton = idle(new QXObject());
    QXWeakRef<QXObject> packedMesh = idle(new QXObject());
    auto* pack = static_cast<QXPackFile*>(idle(new QXPackFile(std::make_shared<QXByteArray>(), "p.pack")));
    QXWeakRef<QXPackFile> packed(pack);
    auto* inflating = static_cast<QXPackFile*>(idle(new QXPackFile(std::make_shared<QXByteArray>(), "q.pack")));
    QXPackStepLoad::start(inflating, "");
    QXWeakRef<QXPackFile> stillInflating(inflating);
    assets->Meshes = {{"m.mesh", mesh.get()}, {"held.mesh", heldMesh.get()}, {"packed.mesh", packedMesh.get()}};
    assets->Skeletons = {{"s.skeleton", skeleton.get()}};
    assets->PackFiles = {{"p.pack", pack}, {"q.pack", inflating}};
    pack->onResourceLoaded("packed.mesh");
    // The mesh's file bytes, shared with nothing else: they go with it, and
    // are announced first so that script values of them read nil.
    QXAssets::Bytes meshBytes = QXAssets::shareBytes(std::make_unique<QXByteArray>());
    const void* meshBytesAddress = meshBytes.get();
    std::weak_ptr<QXByteArray> meshBytesGone = meshBytes;
    ASSERT_TRUE(assets->ByteArrays.put("m.mesh", std::move(meshBytes)));
    std::vector<std::pair<const void*, std::string>> announced;
    const int observer = QXAssets::freeObservers().add(
        [&](void* address, const char* rootType) { announced.emplace_back(address, rootType); });

    QXResourceManager::instance()->purge();
    QXAssets::freeObservers().remove(observer);
    EXPECT_TRUE(meshBytesGone.expired());
    EXPECT_EQ(announced, (std::vector<std::pair<const void*, std::string>>{{meshBytesAddress, "QXByteArray"}}));
    EXPECT_EQ(mesh.get(), nullptr);
    EXPECT_EQ(skeleton.get(), nullptr);
    EXPECT_EQ(packed.get(), nullptr);
    EXPECT_EQ(packedMesh.get(), nullptr) << "let go by its pack earlier in the same pass";
    ASSERT_NE(heldMesh.get(), nullptr);
    EXPECT_EQ(assets->getMesh("held.mesh"), heldMesh.get());
    EXPECT_NE(stillInflating.get(), nullptr) << "its step load still reads it";
    EXPECT_EQ(assets->getPackFile("q.pack"), nullptr);

    // Its step load ends; the queue's next load step frees it.
    QXPackStepLoad::cancel(inflating);
    assets->loadStep();
    EXPECT_EQ(stillInflating.get(), nullptr);
    heldMesh->release();
    assets->Meshes.clear();
    delete heldMesh.get();
}

TEST(ImageAnimNames, FrameUrlsWithAndWithoutPadding)
{
    QXImageAnim anim;
    anim.setFrameUrls("f", 3, 2, true);
    EXPECT_EQ(anim.getFrameUrls(), (std::vector<std::string>{"f00003.png", "f00004.png"}));
    anim.setFrameUrls("f", 3, 2, false);
    EXPECT_EQ(anim.getFrameUrls(), (std::vector<std::string>{"f3.png", "f4.png"}));
    anim.setFrameUrls("", 3, 2);
    EXPECT_TRUE(anim.getFrameUrls().empty());
    anim.setFrameUrls("f", 0, 0);
    EXPECT_TRUE(anim.getFrameUrls().empty());
}

// Every name repeats the prefix, so the count's bound alone lets a long
// prefix ask for gigabytes: the names' total is bounded too, and a list
// refused leaves the one before it.
TEST(ImageAnimNames, TheNamesTogetherAreBounded)
{
    QXImageAnim anim;
    ASSERT_TRUE(anim.setFrameUrls("f", 3, 2));
    const std::string longPrefix(300, 'p');
    EXPECT_GT(QXImageAnim::frameUrlBytes(longPrefix.size(), 0, QXImageAnim::kMaxFrameUrls, false),
              QXImageAnim::kMaxFrameUrlBytes);
    EXPECT_FALSE(anim.setFrameUrls(longPrefix, 0, QXImageAnim::kMaxFrameUrls));
    EXPECT_EQ(anim.getFrameUrls(), (std::vector<std::string>{"f3.png", "f4.png"}));

    // The bound counts the names as written: the widest number, padding,
    // the extension; the most frames with a shorter prefix still fit.
    const std::string prefix(200, 'p');
    EXPECT_EQ(QXImageAnim::frameUrlBytes(prefix.size(), 99998, 3, false), 3u * (200 + 6 + 4));
    EXPECT_EQ(QXImageAnim::frameUrlBytes(prefix.size(), 1, 3, true), 3u * (200 + 5 + 4));
    EXPECT_EQ(QXImageAnim::frameUrlBytes(prefix.size(), -12, 3, false), 3u * (200 + 3 + 4));
    EXPECT_EQ(QXImageAnim::frameUrlBytes(0, 0, 3, false), 0u) << "an empty prefix makes no names";
    ASSERT_TRUE(anim.setFrameUrls(prefix, 0, QXImageAnim::kMaxFrameUrls));
    EXPECT_EQ(anim.getFrameUrls().size(), static_cast<std::size_t>(QXImageAnim::kMaxFrameUrls));
    EXPECT_EQ(anim.getFrameUrls().back(), prefix + "65535.png");
    // One long name is no total to fear.
    const std::string huge(1 << 20, 'h');
    ASSERT_TRUE(anim.setFrameUrls(huge, 7, 1));
    EXPECT_EQ(anim.getFrameUrls(), std::vector<std::string>{huge + "7.png"});
}

// Records the UI pass flag when drawn.
class PassProbe : public QXDisplayObject {
public:
    void render(QXRenderStateStack*) override
    {
        ++renders;
        sawUIPass = QXCamera::isUIPass();
    }
    int renders = 0;
    bool sawUIPass = false;
};

TEST(Layers, FixedLayersAreSingleAndTheUILayerDrawsInTheUIPass)
{
    EXPECT_EQ(QXLayer::uiLayer(), QXLayer::uiLayer());
    EXPECT_NE(QXLayer::uiLayer(), QXLayer::mapLayer());
    QXRenderStateStack stack;
    PassProbe probe;
    QXLayer::uiLayer()->addChild(&probe);
    QXLayer::uiLayer()->render(&stack);
    EXPECT_TRUE(probe.sawUIPass);
    EXPECT_FALSE(QXCamera::isUIPass());
    probe.removeFromParent();

    QXLayer::shapeLayer()->addChild(&probe);
    QXLayer::shapeLayer()->render(&stack);
    EXPECT_FALSE(probe.sawUIPass);
    QXLayer::shapeLayer()->grabbed = true;
    QXLayer::shapeLayer()->render(&stack);
    EXPECT_EQ(probe.renders, 2) << "a grabbed layer draws nothing";
    QXLayer::shapeLayer()->grabbed = false;

    QXRenderer::sDepthPass = true;
    QXLayer::effectLayer()->addChild(&probe);
    QXLayer::effectLayer()->render(&stack);
    EXPECT_EQ(probe.renders, 2) << "the effect layer stays out of the depth pass";
    QXRenderer::sDepthPass = false;
    probe.removeFromParent();
}

std::vector<QXObject*>* gGlowDraws = nullptr;

void recordGlowDraw(QXObject* entity, QXRenderStateStack*, QXGlowRecord*)
{
    gGlowDraws->push_back(entity);
}

TEST(Layers, GlowRecordsOfDeletedEntitiesAreSkipped)
{
    // Records hold their entity weakly: one deleted before the map layer
    // draws is skipped, the others drawn, and the list is emptied.
    std::vector<QXObject*> drawn;
    gGlowDraws = &drawn;
    QXGlowRecord::drawGlowEntity = &recordGlowDraw;
    QXGlowRecord::drawGhostEntity = &recordGlowDraw;
    QXObject kept;
    auto* deleted = new QXObject();
    QXGlowRecord first;
    first.entity = deleted;
    QXGlowRecord second;
    second.entity = &kept;
    QXGlowRecord::list().push_back(first);
    QXGlowRecord::list().push_back(second);
    delete deleted;

    QXRenderStateStack stack;
    QXLayer::mapLayer()->render(&stack);
    EXPECT_EQ(drawn, std::vector<QXObject*>{&kept});
    EXPECT_TRUE(QXGlowRecord::list().empty());
    QXGlowRecord::drawGlowEntity = nullptr;
    QXGlowRecord::drawGhostEntity = nullptr;
    gGlowDraws = nullptr;
}

TEST(Layers, EachFrameStartsWithAnEmptyGlowList)
{
    // A record left from an earlier frame (its entity drawn after the map
    // layer, or no map layer drew) would glow a frame late at last frame's
    // place: the next frame's walk drops it before the map layer draws.
    std::vector<QXObject*> drawn;
    gGlowDraws = &drawn;
    QXGlowRecord::drawGlowEntity = &recordGlowDraw;
    QXObject kept;
    QXGlowRecord stale;
    stale.entity = &kept;
    QXGlowRecord::list().push_back(stale);
    QXStage* stage = QXStage::instance();
    ASSERT_NE(stage, nullptr);
    stage->addChild(QXLayer::mapLayer());
    stage->renderTree();
    stage->removeChild(QXLayer::mapLayer(), false);
    EXPECT_TRUE(drawn.empty());
    EXPECT_TRUE(QXGlowRecord::list().empty());
    QXGlowRecord::drawGlowEntity = nullptr;
    gGlowDraws = nullptr;
}

TEST(Layers, WheelSetsBothScalesButZeroOnlyTheWheel)
{
    QXLayer* layer = QXLayer::createObj();
    layer->setWheel(2.0f);
    EXPECT_EQ(layer->getScaleX(), 2.0f);
    EXPECT_EQ(layer->getScaleY(), 2.0f);
    layer->setWheel(0.0f);
    EXPECT_EQ(layer->getScaleX(), 2.0f);
    EXPECT_EQ(layer->getWheel(), 0.0f);
    delete layer;
}

}  // namespace
