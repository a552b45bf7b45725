// The renderer's side of real avatars and entities: what a loading avatar
// draws with and without a default model, the placeholder it takes from the
// pool, and what an entity's dispose stops. On the null device, with the
// fixture models served by the fake network.
#include "tests/character/CharacterTestSupport.h"

#include <memory>

#include "character/QXAvatar.h"
#include "character/QXCharacterEffect.h"
#include "character/QXDefaultEntity.h"
#include "character/QXEntity.h"
#include "core/QXTween.h"
#include "core/QXTweenProp.h"
#include "display/QXRenderStateStack.h"
#include "model/QXMesh.h"
#include "model/QXRenderChunk.h"
#include "render/QXCamera.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "render/scene/QXEntityDraw.h"

using namespace character_test;

namespace {

// A loading avatar: one part whose mesh never arrives, and a child model
// that is already there.
class LoadingAvatarTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Inside a frame, where the draws upload what they draw.
        frameEnded = QXContext::frameEnded;
        QXContext::frameEnded = false;
        QXRenderer::sSimpleAvatar = false;
        engine.net.deferred = true;
        avatar.setEntity(QXAvatar::PART_HAIR, "m/arm.mesh", false);
        ASSERT_FALSE(avatar.isLoaded());

        modelfix::Mesh body = modelfix::cubeMesh();
        body.chunks.resize(1);
        ASSERT_TRUE(cube.readHeader(model_test::bytesOf(modelfix::writeMesh(body)), "m/cube.mesh", ""));
        for (int i = 0; i < 1000 && !cube.isLoaded(); ++i)
            cube.loadStep();
        ASSERT_TRUE(cube.isLoaded());
        white.reset(engine.context.createTexture(1, 1, QXContext::TEXTURE_BGRA, false, false, nullptr));
        child.mesh.reset(&cube);
        child.onMeshLoaded(nullptr);
        for (QXRenderChunk* chunk : child.renderChunks)
            chunk->texture.reset(white.get());
        avatar.addChild(&child, -1);

        QXCamera& camera = QXCamera::sceneCamera();
        camera.lookAt(5, -6, 5, 0, 0, 1);
        camera.perspective(45, 64, 64, 0.5f, 100);
        camera.buildFrustum();
    }
    void TearDown() override
    {
        QXContext::frameEnded = frameEnded;
        QXRenderer::sSimpleAvatar = true;
        QXRenderer::sShowBounds = false;
        QXDefaultEntity::DEFAULT_MESH_URL.clear();
        avatar.removeChild(&child, false);
        child.reset();
        avatar.reset();
    }
    int drawsOfAFrame()
    {
        const int before = engine.context.stats().draws;
        stack.reset();
        avatar.render(&stack);
        return engine.context.stats().draws - before;
    }

    CharacterEngine engine;
    bool frameEnded = true;
    QXMesh cube;
    std::unique_ptr<QXTexture> white;
    QXAvatar avatar;
    QXEntity child;
    QXRenderStateStack stack;
};

}  // namespace

// Without a default model the loading avatar draws itself: the children it
// has and, with bounds shown, its debug box. No placeholder is made.
TEST_F(LoadingAvatarTest, WithoutADefaultModelItDrawsItsChildrenAndDebugBox)
{
    EXPECT_GT(drawsOfAFrame(), 0) << "the child model";
    EXPECT_EQ(avatar.getPlaceholder(), nullptr);
    EXPECT_EQ(avatar.getDrawState().loadingImage, nullptr);

    QXRenderer::sShowBounds = true;
    avatar.setShowBounds(true);
    avatar.axisBox.mergeBox(cube.axisBox);
    drawsOfAFrame();
    EXPECT_GT(QXEntityDraw::debugSegmentCount(&avatar), 0);
}

// With a default model the loading avatar shows the pooled placeholder
// instead: asked at priority 0 whatever the avatar's own, with the avatar's
// switches, and nothing of the avatar's own children.
TEST_F(LoadingAvatarTest, WithADefaultModelItShowsThePlaceholderWithItsSwitches)
{
    QXDefaultEntity::DEFAULT_MESH_URL = "m/cube.mesh";
    avatar.setLoadPriority(7);
    avatar.setReflection(true);
    avatar.setShowEdge(true);
    EXPECT_EQ(drawsOfAFrame(), 0) << "the placeholder's mesh is still on its way";
    QXEntity* placeholder = avatar.getPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isTypeOf(&QXDefaultEntity::sType));
    EXPECT_EQ(placeholder->getParent(), &avatar);
    EXPECT_EQ(placeholder->getLoadPriority(), 0);
    EXPECT_TRUE(placeholder->openReflection);
    EXPECT_TRUE(placeholder->showEdge);
}

// Disposing an entity stops the tweens its effect runs on its behalf.
TEST(EntityDispose, StopsTheTweensItsEffectRunsForIt)
{
    CharacterEngine engine;
    auto effect = std::make_unique<QXCharacterEffect>();
    QXEntity target;
    target.attachedEffect = effect.get();
    QXTweenProp props;
    props.push("x", 100.0f, QXTween::TYPE_LINEAR, nullptr);
    QXTween* forTarget = QXTween::fromPool();
    forTarget->start(effect.get(), &props, 1.0f, QXFunction(), QXFunction(), &target);
    QXTween* other = QXTween::fromPool();
    other->start(effect.get(), &props, 1.0f);

    target.dispose();
    EXPECT_EQ(forTarget->getTarget(), nullptr) << "the tween tagged with the entity stops";
    EXPECT_EQ(other->getTarget(), effect.get()) << "the effect's other tweens run on";
    EXPECT_EQ(target.attachedEffect.get(), nullptr);

    QXTween::disposeTween(effect.get(), nullptr);
    engine.frame();
}
