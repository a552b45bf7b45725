// The shadow and reflection maps over the null device: their textures, the
// targets they do not own, and the update cycle the grab image runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/QXObjectVector.h"
#include "display/QXGrabImage.h"
#include "display/QXLayer.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "display/QXSprite.h"
#include "render/QXRenderer.h"
#include "render/null/NullContext.h"
#include "render/scene/QXMapCycle.h"
#include "render/scene/QXReflectionMap.h"
#include "render/scene/QXShadowMap.h"
#include "render/scene/RenderSceneModule.h"
#include "tests/support/TestModules.h"

namespace {

// Logs each render with the pass flags it saw.
class PassProbe : public QXSprite {
public:
    // The journal is borrowed, not owned: it is the fixture's vector, so probes of one case write
    // into one list and their order across maps can be compared.
    explicit PassProbe(std::vector<std::string>* journal, std::string label) : log(journal), label(std::move(label)) {}
    void render(QXRenderStateStack* stack) override
    {
        // Both flags are read at the moment of the draw, and each raised one adds its word. A
        // shadow draw with the reflection flag also up would log "caster shadow reflection", so an
        // exact match on "caster shadow" also proves that the other flag was down.
        log->push_back(label + (QXRenderer::sShadowMapPass ? " shadow" : "") +
                       (QXRenderer::sReflectionPass ? " reflection" : ""));
        // The hook runs after the entry is logged and before the base render, so anything it draws
        // lands in the journal behind this probe's own entry.
        if (onRender)
            onRender();
        // The base render must stay: the last case hangs a grab image under a probe and relies on
        // this call to reach it.
        QXSprite::render(stack);
    }
    std::vector<std::string>* log;
    std::string label;
    std::function<void()> onRender;
};

class OffscreenMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        context = std::make_unique<NullContext>(64, 64);
        QXContext::instance = context.get();
        registerRenderSceneModule(testModules());
    }
    void TearDown() override
    {
        // Both maps are shared instances that outlive a case, so a target or flag left set here
        // would leak into the next one. The casts give the braced list a single element type; two
        // different pointer types would not deduce.
        for (QXOffscreenMap* map : {static_cast<QXOffscreenMap*>(QXShadowMap::instance()),
                                    static_cast<QXOffscreenMap*>(QXReflectionMap::instance())}) {
            map->setTarget(nullptr);
            map->setTargetEx(nullptr);
        }
        QXRenderer::sOpenShadowMap = QXRenderer::sUpdateShadowMap = false;
        QXRenderer::sOpenReflectionMap = QXRenderer::sReflectionRequest = false;
        context.reset();
    }

    std::unique_ptr<NullContext> context;
    std::vector<std::string> journal;
};

}  // namespace

TEST_F(OffscreenMapTest, TexturesAreSizedWithinTheLimitsAndClearedToTheMapsWhite)
{
    QXShadowMap* shadow = QXShadowMap::instance();
    EXPECT_EQ(shadow, QXShadowMap::instance());
    shadow->createTexture(512, 512);
    QXRenderTexture* first = shadow->texture;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 512);
    const float opaqueWhite[4] = {1, 1, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first->clearColor[i], opaqueWhite[i]);

    // Each pair breaks one bound: 4096 is too wide, 0 is no height, -1 is a negative width. A
    // refused size leaves the existing texture in place, hence the same pointer and not merely an
    // equal size.
    for (auto size : {std::make_pair(4096, 512), std::make_pair(512, 0), std::make_pair(-1, 16)}) {
        shadow->createTexture(size.first, size.second);
        EXPECT_EQ(shadow->texture, first) << size.first << " x " << size.second;
    }
    // 2048 is accepted where 4096 was refused, so the width limit lies between them. The old
    // pointer is not used again from here on, since the map now holds a texture of another size.
    shadow->createTexture(2048, 2048);
    ASSERT_NE(shadow->texture, nullptr);
    EXPECT_EQ(shadow->texture->width, 2048);

    QXReflectionMap* reflection = QXReflectionMap::instance();
    reflection->createTexture(128, 64);
    ASSERT_NE(reflection->texture, nullptr);
    // The reflection map clears to white with zero alpha, where the shadow map clears to white
    // with full alpha.
    EXPECT_EQ(reflection->texture->clearColor[3], 0.0f);
    EXPECT_EQ(reflection->texture->clearColor[0], 1.0f);
}

TEST_F(OffscreenMapTest, DeletedTargetsReadNullAndTheCycleSkipsThem)
{
    QXShadowMap* shadow = QXShadowMap::instance();
    shadow->createTexture(64, 64);
    auto target = std::make_unique<PassProbe>(&journal, "target");
    auto list = std::make_unique<QXObjectVector>();
    shadow->setTarget(target.get());
    shadow->setTargetEx(list.get());
    EXPECT_EQ(shadow->getTarget(), target.get());
    // Both objects die while the map still refers to them. The getters must then give null instead
    // of the old addresses, which the cycle relies on below.
    target.reset();
    list.reset();
    EXPECT_EQ(shadow->getTarget(), nullptr);
    EXPECT_EQ(shadow->getTargetEx(), nullptr);

    // The map is switched on and asked for, so the lack of a target is the one reason left to skip
    // it.
    QXRenderer::sOpenShadowMap = true;
    QXRenderer::sUpdateShadowMap = true;
    updateOffscreenMaps();
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(QXRenderer::sUpdateShadowMap) << "a skipped map still clears its request";
}

TEST_F(OffscreenMapTest, EachMapIsDrawnOnlyWhileItIsOnAndAskedForWithItsPassFlagRaised)
{
    QXShadowMap* shadow = QXShadowMap::instance();
    QXReflectionMap* reflection = QXReflectionMap::instance();
    shadow->createTexture(32, 32);
    reflection->createTexture(32, 32);
    PassProbe caster(&journal, "caster");
    PassProbe extra(&journal, "extra");
    PassProbe mirrored(&journal, "mirrored");
    QXObjectVector extras;
    extras.push(&extra);
    shadow->setTarget(&caster);
    shadow->setTargetEx(&extras);
    reflection->setTarget(&mirrored);

    // Off: the request stays as the script left it.
    QXRenderer::sUpdateShadowMap = true;
    QXRenderer::sReflectionRequest = true;
    updateOffscreenMaps();
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(QXRenderer::sUpdateShadowMap);
    EXPECT_TRUE(QXRenderer::sReflectionRequest);

    // No request is raised again here: the two left standing by the cycle above are served as soon
    // as the maps are on.
    QXRenderer::sOpenShadowMap = true;
    QXRenderer::sOpenReflectionMap = true;
    updateOffscreenMaps();
    // The order is part of the check: the shadow map's target, then the objects of its extra list,
    // then the reflection map.
    EXPECT_EQ(journal, (std::vector<std::string>{"caster shadow", "extra shadow", "mirrored reflection"}));
    EXPECT_FALSE(QXRenderer::sUpdateShadowMap);
    EXPECT_FALSE(QXRenderer::sReflectionRequest);
    EXPECT_FALSE(QXRenderer::sShadowMapPass);
    EXPECT_FALSE(QXRenderer::sReflectionPass);

    // Nothing asked for: nothing drawn.
    journal.clear();
    // The maps are still on, so this cycle draws nothing purely because the previous one cleared
    // both requests.
    updateOffscreenMaps();
    EXPECT_TRUE(journal.empty());
}

TEST_F(OffscreenMapTest, TheGrabImageRunsTheCycleBeforeItCaptures)
{
    QXShadowMap* shadow = QXShadowMap::instance();
    shadow->createTexture(32, 32);
    PassProbe caster(&journal, "caster");
    shadow->setTarget(&caster);
    QXRenderer::sOpenShadowMap = true;
    QXRenderer::sUpdateShadowMap = true;

    QXGrabImage grab;
    grab.createTexture(32, 32);
    // The layer has no children, so the cycle's draw is the only thing that can reach the journal.
    QXLayer layer;
    grab.setTargetLayer(&layer);
    QXRenderStateStack stack;
    grab.render(&stack);
    EXPECT_EQ(journal, std::vector<std::string>{"caster shadow"});
    EXPECT_FALSE(QXRenderer::sUpdateShadowMap);
    // The layer is declared after the grab image and so is destroyed first; detaching it keeps the
    // grab from holding it past its end.
    grab.setTargetLayer(nullptr);
}

// The post effects blur through two 512 x 512 work textures, made at the
// first bloom and kept for the frames after.
TEST_F(OffscreenMapTest, BloomMakesItsTwoWorkTexturesOnceAt512)
{
    QXGrabImage grab;
    grab.createTexture(32, 32);
    QXLayer layer;
    grab.setTargetLayer(&layer);
    QXRenderStateStack stack;
    grab.render(&stack);
    EXPECT_EQ(grab.pingTexture, nullptr) << "no work textures without a post effect";

    grab.setPostBloom(true);
    grab.render(&stack);
    ASSERT_NE(grab.pingTexture, nullptr);
    ASSERT_NE(grab.pongTexture, nullptr);
    EXPECT_NE(grab.pingTexture, grab.pongTexture);
    // The size is fixed: the grab itself is 32 x 32, yet both work textures are 512 on each side.
    for (QXRenderTexture* work : {grab.pingTexture, grab.pongTexture}) {
        EXPECT_EQ(work->width, 512);
        EXPECT_EQ(work->height, 512);
    }
    // The pointer is kept across another render, so textures made afresh for each frame would be
    // noticed.
    QXRenderTexture* ping = grab.pingTexture;
    grab.render(&stack);
    EXPECT_EQ(grab.pingTexture, ping);
    EXPECT_EQ(grab.texture, grab.grabTexture) << "the image shows the grab again after the passes";
    grab.setTargetLayer(nullptr);
}

// A map's target that reaches the cycle again (it holds the grab image that
// runs the cycle, or is the stage that holds it) would draw the map inside
// its own draw until the stack ran out: inside itself the cycle does
// nothing, and each map is drawn once.
TEST_F(OffscreenMapTest, TheCycleReachedFromAMapsTargetDrawsEachMapOnce)
{
    QXShadowMap* shadow = QXShadowMap::instance();
    QXReflectionMap* reflection = QXReflectionMap::instance();
    shadow->createTexture(32, 32);
    reflection->createTexture(32, 32);
    PassProbe target(&journal, "target");
    int reached = 0;
    // The counter lets only the first draw, the one for the shadow map, call the cycle again. The
    // reflection draw finds it at 1 and skips the call. Any draw made by the inner cycle would add
    // to the two expected entries or change them.
    target.onRender = [&reached] {
        // Once, so that the code before the guard ends at all.
        if (reached++ == 0)
            updateOffscreenMaps();
    };
    shadow->setTarget(&target);
    reflection->setTarget(&target);
    QXRenderer::sOpenShadowMap = QXRenderer::sUpdateShadowMap = true;
    QXRenderer::sOpenReflectionMap = QXRenderer::sReflectionRequest = true;
    updateOffscreenMaps();
    EXPECT_EQ(journal, (std::vector<std::string>{"target shadow", "target reflection"}));
    EXPECT_FALSE(QXRenderer::sUpdateShadowMap);
    EXPECT_FALSE(QXRenderer::sReflectionRequest);
    EXPECT_FALSE(QXRenderer::sShadowMapPass);
    EXPECT_FALSE(QXRenderer::sReflectionPass);

    // The grab image that runs the cycle, inside the maps' target: each map
    // is drawn once, and the grab inside it draws nothing there.
    journal.clear();
    // Without the hook, the only way back into the cycle is the grab image added as a child below.
    target.onRender = nullptr;
    QXGrabImage grab;
    grab.createTexture(32, 32);
    QXLayer layer;
    PassProbe captured(&journal, "layer");
    layer.addChild(&captured);
    grab.setTargetLayer(&layer);
    grab.setShaderType(QXImage::SHADER_GRAY);
    // This closes the loop: the grab runs the cycle, the cycle draws the target, and the target
    // draws the grab again.
    target.addChild(&grab);
    // The first cycle cleared both requests, so they are raised again; the maps themselves are
    // still on.
    QXRenderer::sUpdateShadowMap = QXRenderer::sReflectionRequest = true;
    QXRenderStateStack stack;
    grab.render(&stack);
    // One plain "layer" at the end shows three things: the capture came after both maps, neither
    // pass flag was still up, and the grabs reached inside the maps captured nothing.
    EXPECT_EQ(journal, (std::vector<std::string>{"target shadow", "target reflection", "layer"}));
    // The links are undone while both ends of each still exist, because the locals are destroyed
    // in reverse order, children before their parents.
    target.removeChild(&grab);
    layer.removeChild(&captured);
    grab.setTargetLayer(nullptr);
}
