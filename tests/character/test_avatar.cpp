// Avatars and avatar sets: parts from the entity pool, pack mode (and its
// empty url), forwarded switches, effect instances per url, the avatar text
// and its written form, and the timed tint and gray.
#include "tests/character/CharacterTestSupport.h"

#include <algorithm>
#include <vector>

#include "assets/PackWriter.h"
#include "character/QXAvatar.h"
#include "character/QXAvatarSet.h"
#include "character/QXCharacterEffect.h"
#include "character/QXDefaultEntity.h"
#include "character/QXEffectPool.h"
#include "character/QXMainRole.h"
#include "core/QXObjEvent.h"
#include "model/QXAnimationSet.h"

using namespace character_test;

namespace {

// A stand-in for the effect library's effect system: counts its replays.
class TestEffect : public QXCharacterEffect {
public:
    void replay() override { ++replays; }
    int replays = 0;
};

// Matches the signature that QXEffectPool::sMaker holds and ignores both switches. The effect
// exists at once, with no download, so a test can use what setEffectSystem returns straight away.
QXCharacterEffect* makeTestEffect(const std::string& url, bool, bool)
{
    auto* effect = new TestEffect();
    effect->resUrl = url;
    return effect;
}

// The maker is a static pointer shared by all tests, so it is cleared when the scope ends.
// Declared before the avatars, the guard outlives those on the stack.
struct EffectMakerGuard {
    EffectMakerGuard() { QXEffectPool::sMaker = &makeTestEffect; }
    ~EffectMakerGuard() { QXEffectPool::sMaker = nullptr; }
};

// Pack mode is static too. The destructor switches it off whatever it was before, so guards are
// not meant to be nested.
struct PackModeGuard {
    explicit PackModeGuard(bool on) { QXAvatar::sLoadUsePack = on; }
    ~PackModeGuard() { QXAvatar::sLoadUsePack = false; }
};

// Compares whole urls and counts repeats, so a result of 1 also shows that nothing was requested
// twice.
size_t timesAsked(const CharacterEngine& engine, const std::string& url)
{
    return static_cast<size_t>(std::count(engine.net.requests.begin(), engine.net.requests.end(), url));
}

}  // namespace

TEST(AvatarParts, PartNamesAreExact)
{
    struct Case {
        const char* name;
        int id;
    };
    // Matching is case-sensitive: "body" gives 4 but "Body" gives -1. "animset" is a key of the
    // avatar text, yet no part.
    for (const Case& c : {Case{"body", 4}, Case{"hair", 1}, Case{"face", 2}, Case{"weapon", 3}, Case{"Body", -1},
                          Case{"", -1}, Case{"animset", -1}})
        EXPECT_EQ(QXAvatar::getPartID(c.name), c.id) << c.name;
}

TEST(AvatarParts, SameMeshKeepsThePartAnotherReplacesIt)
{
    CharacterEngine engine;
    QXAvatar avatar;
    QXEntity* first = avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), &avatar);
    EXPECT_EQ(first->getZOrder(), QXAvatar::PART_BODY);
    EXPECT_TRUE(first->followParent);
    EXPECT_TRUE(first->touchable);
    EXPECT_EQ(first->getOwner(), &avatar);
    // Asking for the mesh already shown returns the same entity instead of building a new one.
    EXPECT_EQ(avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", true), first);
    // The weak reference tells whether the old part still exists without reading through a pointer
    // that may be dangling.
    QXWeakRef<QXEntity> old(first);
    QXEntity* second = avatar.setEntity(QXAvatar::PART_BODY, "m/cube.mesh", true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(avatar.numChildren(), 1);
    // The replaced part is deleted at the end of the frame, not leaked.
    ASSERT_TRUE(old);
    // Until the frame ends the replaced part is still alive, so code that fetched it earlier in
    // the frame can finish with it.
    engine.endFrame();
    EXPECT_FALSE(old);
    QXEntity* hair = avatar.setEntity(QXAvatar::PART_HAIR, "m/cube.mesh", true);
    EXPECT_FALSE(hair->touchable);
    // An empty url clears the slot and returns null, so callers must not use the result unchecked.
    EXPECT_EQ(avatar.setEntity(QXAvatar::PART_HAIR, "", true), nullptr);
    EXPECT_EQ(avatar.getEntity(QXAvatar::PART_HAIR), nullptr);
    avatar.reset();
}

TEST(AvatarParts, TheAxisBoxHandedOutOutlivesThePartItCameFrom)
{
    // A script keeps the box it read; the body is replaced and freed at the
    // end of the frame. AddressSanitizer reports a box that lived inside it.
    CharacterEngine engine;
    QXAvatar avatar;
    QXEntity* first = avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", true);
    ASSERT_NE(first, nullptr);
    // Gives the body's own box a height of 2, which the avatar's box must then report.
    first->axisBox.mergePos(0, 0, 2);
    // The reference is kept across the replacement below, so it has to refer to storage that does
    // not belong to the part.
    QXAxisBox& kept = avatar.getAxisBox();
    EXPECT_FLOAT_EQ(kept.maximum.z, 2.0f);
    QXWeakRef<QXEntity> old(first);
    ASSERT_NE(avatar.setEntity(QXAvatar::PART_BODY, "m/cube.mesh", true), first);
    engine.endFrame();
    ASSERT_FALSE(old);
    // Writes through the kept reference after the first body is gone; merging z = 5 must raise the
    // maximum to 5.
    kept.mergePos(0, 0, 5);
    EXPECT_FLOAT_EQ(kept.maximum.z, 5.0f);
    avatar.reset();
}

TEST(AvatarParts, DeletingAnAvatarDeletesItsParts)
{
    CharacterEngine engine;
    // Read before the avatar is created. The later count of before + 2 therefore covers the two
    // parts and shows that the avatar itself is not counted under QXEntity's type.
    const int before = QXEntity::sType.liveCount;
    auto* avatar = QXAvatar::createObj();
    avatar->setEntity(QXAvatar::PART_BODY, "m/arm.mesh", false);
    avatar->setEntity(QXAvatar::PART_HAIR, "m/cube.mesh", false);
    EXPECT_EQ(QXEntity::sType.liveCount, before + 2);
    // No endFrame() follows: the parts go together with the avatar, not through the dispose pool
    // at the end of the frame.
    delete avatar;
    EXPECT_EQ(QXEntity::sType.liveCount, before);
}

TEST(AvatarParts, PartsPlayTheAvatarsClockWithTheirOwnSkeletons)
{
    CharacterEngine engine;
    engine.serve("m/body.mesh", modelfix::writeMesh(modelfix::armMesh()));
    // The skeleton's url follows from the mesh's: m/body.mesh leads to m/bodyhero.skeleton.
    // Serving the pair under new names shows that the part found its skeleton by its own mesh.
    engine.serve("m/bodyhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
    QXAvatar avatar;
    QXEntity* body = avatar.setEntity(QXAvatar::PART_BODY, "m/body.mesh", false);
    avatar.setAnimSet("m/arm.txt");
    avatar.setAnimName("idle", "");
    ASSERT_TRUE(engine.pumpUntil([&] { return body->poseReady; }));
    EXPECT_EQ(body->getSkeleton()->url, "m/bodyhero.skeleton");
    // Remembered so that the five frames below must visibly advance the pose. The part shows the
    // avatar's fractional clock cut down to a whole frame, so both stay in step.
    const int frame = body->shownFrame;
    engine.frames(5);
    EXPECT_NE(body->shownFrame, frame);
    EXPECT_EQ(body->shownFrame, static_cast<int>(avatar.animState.frame));
    avatar.reset();
}

TEST(AvatarPacks, PackModeLoadsThePackFirstAndDefersTheAnimationSet)
{
    CharacterEngine engine;
    PackModeGuard packs(true);
    PackWriter writer;
    // The pack holds no mesh. It only has to arrive and open; m/arm.mesh itself is served
    // separately by the engine fixture.
    writer.add("readme.txt", "x");
    const std::vector<uint8_t>& bytes = writer.bytes();
    engine.serve("m/arm.pack", std::string(bytes.begin(), bytes.end()));
    // Holds answers back until finishPending(), so the state in between, with the pack asked for
    // but not there, can be examined.
    engine.net.deferred = true;
    QXAvatar avatar;
    // Null here means "not yet", not failure: the entity is made once m/arm.pack, named after the
    // mesh, has arrived.
    EXPECT_EQ(avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", true), nullptr);
    avatar.setAnimSet("m/arm.txt");
    // The url is parked on the avatar and not requested while a pack is pending, which the count
    // of 0 for m/arm.txt confirms.
    EXPECT_EQ(avatar.deferredAnimSet, "m/arm.txt");
    EXPECT_TRUE(avatar.isPackPending());
    EXPECT_FALSE(avatar.isLoaded());
    engine.frame();
    EXPECT_EQ(timesAsked(engine, "m/arm.pack"), 1u);
    EXPECT_EQ(timesAsked(engine, "m/arm.txt"), 0u);
    // Deferral is turned off before the pack is released, so that the requests its arrival sets
    // off are not held back in turn.
    engine.net.deferred = false;
    engine.net.finishPending();
    ASSERT_TRUE(engine.pumpUntil([&] { return avatar.getEntity(QXAvatar::PART_BODY) != nullptr; }));
    EXPECT_EQ(avatar.getEntity(QXAvatar::PART_BODY)->meshStem, "m/arm");
    ASSERT_TRUE(engine.pumpUntil([&] { return avatar.getAnimSet() != nullptr; }));
    EXPECT_TRUE(avatar.deferredAnimSet.empty());
    avatar.reset();
}

// The pack's download failed (the network was down); the game asks for the
// same part again: the pack is asked for again and the part loads.
TEST(AvatarPacks, APartAskedForAgainAfterItsPackFailedLoads)
{
    CharacterEngine engine;
    PackModeGuard packs(true);
    PackWriter writer;
    writer.add("readme.txt", "x");
    const std::vector<uint8_t>& bytes = writer.bytes();
    // The failures are queued ahead of the good answer and use up the attempts of the first
    // request. The pack served on the next line is left for the second request.
    engine.net.fail("m/arm.pack", QXAssets::kMaxAttempts);
    engine.serve("m/arm.pack", std::string(bytes.begin(), bytes.end()));
    QXAvatar avatar;
    avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", true);
    // No longer pending and still no body: the loader has given up on the pack.
    ASSERT_TRUE(engine.pumpUntil([&] { return !engine.assets.isPending("m/arm.pack"); }));
    EXPECT_EQ(avatar.getEntity(QXAvatar::PART_BODY), nullptr);
    // The same url as before must not be taken for a part already in place, or the body would stay
    // empty for good.
    avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", true);
    ASSERT_TRUE(engine.pumpUntil([&] { return avatar.getEntity(QXAvatar::PART_BODY) != nullptr; }));
    EXPECT_EQ(avatar.getEntity(QXAvatar::PART_BODY)->meshStem, "m/arm");
    EXPECT_FALSE(avatar.isPackPending());
    avatar.reset();
}

TEST(AvatarPacks, AnEmptyUrlInPackModeEmptiesThePartAndAsksForNoPack)
{
    CharacterEngine engine;
    QXAvatar avatar;
    // The body is loaded before pack mode is switched on, so there is a part to empty without any
    // pack involved.
    ASSERT_NE(avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", false), nullptr);
    PackModeGuard packs(true);
    EXPECT_EQ(avatar.setEntity(QXAvatar::PART_BODY, "", true), nullptr);
    engine.frame();
    EXPECT_EQ(avatar.getEntity(QXAvatar::PART_BODY), nullptr);
    EXPECT_FALSE(avatar.isPackPending());
    // ".pack" is the url that would result from deriving a pack name from an empty mesh url.
    EXPECT_EQ(timesAsked(engine, ".pack"), 0u);
}

TEST(AvatarSwitches, ForwardedToPartsAndPlaceholderAsTheirKindSays)
{
    CharacterEngine engine;
    // The url is static, so it is cleared again below to keep it from reaching other tests.
    QXDefaultEntity::DEFAULT_MESH_URL = "m/arm.mesh";
    QXAvatar avatar;
    avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", false);
    avatar.setEntity(QXAvatar::PART_HAIR, "m/cube.mesh", false);
    QXAvatarDrawState& draw = avatar.getDrawState();
    ASSERT_TRUE(draw.makePlaceholder);
    // The test calls the factory itself and stores the result where getPlaceholder() looks for it,
    // so nothing has to be drawn first.
    draw.placeholder = draw.makePlaceholder();
    QXEntity* placeholder = avatar.getPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isTypeOf(&QXDefaultEntity::sType));
    avatar.setShowShadow(true);
    avatar.setShowGray(true);
    avatar.setPlaySpeed(2.0f);
    for (int id : {QXAvatar::PART_BODY, QXAvatar::PART_HAIR}) {
        EXPECT_TRUE(avatar.getEntity(id)->showShadow) << id;
        EXPECT_TRUE(avatar.getEntity(id)->showGray) << id;
        EXPECT_FLOAT_EQ(avatar.getEntity(id)->playSpeed, 2.0f) << id;
    }
    EXPECT_TRUE(placeholder->showShadow);
    // The placeholder takes the shadow switch but not the gray one, unlike the parts, which take
    // both.
    EXPECT_FALSE(placeholder->showGray);
    QXDefaultEntity::DEFAULT_MESH_URL.clear();
    avatar.reset();
    EXPECT_EQ(avatar.getPlaceholder(), nullptr);
}

// A character's specular switch reaches its parts as a switch only: no part
// asks for its normal or specular maps because of it.
TEST(AvatarSwitches, SpecularStoresTheSwitchOnThePartsAndRequestsNoMaps)
{
    CharacterEngine engine;
    auto mapRequests = [&] {
        return std::count_if(engine.net.requests.begin(), engine.net.requests.end(), [](const std::string& url) {
            return url.find("_n.png") != std::string::npos || url.find("_s.png") != std::string::npos;
        });
    };
    QXAvatar avatar;
    QXEntity* avatarBody = avatar.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", false);
    QXMainRole role;
    role.getBody()->setBodyResUrl("m/arm.mesh");
    QXEntity* roleBody = role.getBody()->getEntity(QXAvatar::PART_BODY);
    ASSERT_NE(avatarBody, nullptr);
    ASSERT_NE(roleBody, nullptr);
    // Both bodies need their chunks before anything is counted: a part with nothing built could
    // stay silent for that reason alone.
    ASSERT_TRUE(engine.pumpUntil([&] { return avatarBody->chunksBuilt && roleBody->chunksBuilt; }));
    ASSERT_FALSE(avatarBody->renderChunks.empty());
    struct Case {
        const char* what;
        QXEntity* character;
        QXEntity* part;
    };
    for (const Case& c : {Case{"avatar", &avatar, avatarBody}, Case{"main role", &role, roleBody}}) {
        // Taken anew for each character, so the comparison covers just the requests made after its
        // switch was turned on.
        const auto before = mapRequests();
        c.character->setSpecular(true);
        engine.frame();
        EXPECT_TRUE(c.character->specular) << c.what;
        EXPECT_TRUE(c.part->specular) << c.what;
        EXPECT_EQ(mapRequests(), before) << c.what;
        c.character->setSpecular(false);
        EXPECT_FALSE(c.part->specular) << c.what;
    }
    // A part alone still asks for its maps when its own switch is turned on.
    avatarBody->setSpecular(true);
    engine.frame();
    // Also proves that the counter recognises map requests, without which the equal counts above
    // would mean little.
    EXPECT_GT(mapRequests(), 0);
    avatar.reset();
    role.reset();
}

TEST(AvatarEffects, TheLimitKeepsThatManyAndReusesTheOldest)
{
    CharacterEngine engine;
    EffectMakerGuard maker;
    QXAvatar avatar;
    struct Case {
        int limit;
        int calls;
        int kept;
    };
    // Only 0 is no limit: a negative one makes the first effect, then reuses it.
    for (const Case& c : {Case{2, 3, 2}, Case{1, 3, 1}, Case{0, 3, 3}, Case{-1, 3, 1}}) {
        // All cases share one avatar; a url for each limit, such as fx/2.effect, keeps their lists
        // apart.
        const std::string url = "fx/" + std::to_string(c.limit) + ".effect";
        std::vector<QXCharacterEffect*> got;
        for (int i = 0; i < c.calls; ++i)
            got.push_back(avatar.setEffectSystem(url, true, nullptr, nullptr, 0, 0, nullptr, nullptr, -1, c.limit));
        EXPECT_EQ(avatar.getEffectCount(url), c.kept) << c.limit;
        if (c.limit == 2) {
            // The third call reused the first effect and moved it to the end.
            EXPECT_EQ(got[2], got[0]);
            EXPECT_EQ(avatar.getEffectSystem(url, 0), got[1]);
            EXPECT_EQ(avatar.getEffectSystem(url, 1), got[0]);
            // Played once when it was made and once more when the third call reused it.
            EXPECT_EQ(static_cast<TestEffect*>(got[0])->replays, 2);
        }
        EXPECT_EQ(got[0]->getParent(), &avatar);
        EXPECT_EQ(got[0]->getOwner(), &avatar);
    }
    EXPECT_EQ(avatar.setEffectSystem(""), nullptr);
    // Asking about an unknown url enters nothing.
    EXPECT_EQ(avatar.getEffectSystem("fx/none.effect", 0), nullptr);
    // Looks into the map directly, since a lookup by operator[] would have left an empty list
    // behind.
    EXPECT_EQ(avatar.effects.count("fx/none.effect"), 0u);
    avatar.reset();
}

// An effect given with the url goes from whichever list holds it: the url
// is not used (a script may pass another one, or an empty one, and an
// effect still loading its pack has no url of its own yet). An effect the
// avatar does not list, another avatar's, stays where it is.
TEST(AvatarEffects, RemovingAnEffectFindsItInWhicheverListHoldsIt)
{
    CharacterEngine engine;
    EffectMakerGuard maker;
    QXAvatar avatar;
    QXAvatar neighbour;
    // The last argument, a limit of 0, makes each call create a new effect, so one url can hold
    // several.
    auto play = [](QXAvatar& on, const char* url) {
        return on.setEffectSystem(url, true, nullptr, nullptr, 0, 0, nullptr, nullptr, -1, 0);
    };
    QXCharacterEffect* loading = play(avatar, "fx/a.effect");
    QXCharacterEffect* kept = play(avatar, "fx/a.effect");
    QXCharacterEffect* second = play(avatar, "fx/b.effect");
    QXCharacterEffect* third = play(avatar, "fx/b.effect");
    QXCharacterEffect* theirs = play(neighbour, "fx/a.effect");
    for (QXCharacterEffect* effect : {loading, kept, second, third, theirs})
        ASSERT_NE(effect, nullptr);
    // Imitates an effect that is still loading its pack, so removal cannot rely on the effect's
    // own url.
    loading->resUrl.clear();
    struct Case {
        const char* url;
        QXCharacterEffect* effect;
        bool removed;
        int countA, countB;
    };
    // Both lists start with two effects. Removing loading leaves 1 and 2; second leaves the b list
    // although a's url is passed, giving 1 and 1; third goes with an empty url, giving 1 and 0;
    // the neighbour's effect changes nothing.
    const Case cases[] = {
        {"fx/a.effect", loading, true, 1, 2},
        {"fx/a.effect", second, true, 1, 1},
        {"", third, true, 1, 0},
        {"fx/a.effect", theirs, false, 1, 0},
    };
    for (const Case& c : cases) {
        // A removed effect may be deleted or merely detached. The check below accepts either: the
        // weak reference is empty, or the parent is no longer the holder.
        QXWeakRef<QXCharacterEffect> watch(c.effect);
        QXAvatar* holder = c.effect == theirs ? &neighbour : &avatar;
        avatar.removeEffectSystem(c.url, c.effect);
        EXPECT_EQ(avatar.getEffectCount("fx/a.effect"), c.countA) << c.url;
        EXPECT_EQ(avatar.getEffectCount("fx/b.effect"), c.countB) << c.url;
        EXPECT_EQ(watch && watch->getParent() == holder, !c.removed) << c.url;
    }
    EXPECT_EQ(avatar.getEffectSystem("fx/a.effect", 0), kept);
    EXPECT_EQ(neighbour.getEffectSystem("fx/a.effect", 0), theirs);
    avatar.reset();
    neighbour.reset();
}

TEST(AvatarEffects, OwnersAndFollowTargetsAreHeldWeakly)
{
    CharacterEngine engine;
    EffectMakerGuard maker;
    auto* avatar = QXAvatar::createObj();
    auto* target = QXEntity::createObj();
    QXCharacterEffect* effect =
        avatar->setEffectSystem("fx/a.effect", false, nullptr, nullptr, 0, 0, nullptr, target, -1, 1);
    ASSERT_NE(effect, nullptr);
    QXWeakRef<QXCharacterEffect> watch(effect);
    // The link runs both ways, and deleting either end must not leave the other with a dangling
    // pointer.
    EXPECT_EQ(effect->followTarget.get(), target);
    EXPECT_EQ(target->attachedEffect.get(), effect);
    delete target;
    EXPECT_EQ(effect->followTarget.get(), nullptr);
    // With no effect given, the url decides what is removed.
    avatar->removeEffectSystem("fx/a.effect");
    // The avatar goes before the frame ends, so the removed effect must be freed without its
    // former owner.
    delete avatar;
    engine.endFrame();
    EXPECT_FALSE(watch);
}

TEST(AvatarSetText, TheFixtureAssemblesTheCharacterAndRaisesInited)
{
    CharacterEngine engine;
    // File names in the text are relative to the text's own directory: body.mesh in a/b.txt
    // becomes a/body.mesh. The files below are served under the resolved urls.
    engine.serve("a/b.txt", "[default]\r\nanimset=anim.txt\r\nbody=body.mesh\r\n");
    engine.serve("a/body.mesh", modelfix::writeMesh(modelfix::armMesh()));
    engine.serve("a/anim.txt", modelfix::armAnimationSet());
    engine.serve("a/bodyhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
    QXAvatarSet set;
    Counter inited;
    // Registered before the text is requested, so the event cannot be missed.
    set.addEventListener(QXObjEvent::OBJ_INITED, inited.fn());
    set.setAvatarTxt("a/b.txt");
    ASSERT_TRUE(engine.pumpUntil([&] { return inited.calls > 0; }));
    EXPECT_EQ(inited.calls, 1);
    EXPECT_TRUE(set.isInited());
    // OBJ_INITED does not wait for the animation set or the built mesh, so these are awaited
    // separately.
    ASSERT_TRUE(engine.pumpUntil([&] { return set.getAnimSet() && set.getEntity(QXAvatar::PART_BODY)->chunksBuilt; }));
    EXPECT_EQ(timesAsked(engine, "a/body.mesh"), 1u);
    EXPECT_EQ(timesAsked(engine, "a/anim.txt"), 1u);
    EXPECT_EQ(set.getBodyResUrl(), "a/body.mesh");
    QXByteArray bytes;
    // The resolved urls are written, not the relative ones that were read, so the result no longer
    // depends on where the text is stored.
    set.writeByteArray(&bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.getLength()),
              "[default]\r\nanimset=a/anim.txt\r\nbody=a/body.mesh\r\n");
    set.reset();
    EXPECT_FALSE(set.isInited());
}

TEST(AvatarSetText, WritingASetWithOnlyABodyWritesTheBodyLine)
{
    CharacterEngine engine;
    QXAvatarSet set;
    set.setBodyResUrl("m/arm.mesh");
    ASSERT_TRUE(engine.pumpUntil([&] { return !set.getBodyResUrl().empty(); }));
    QXByteArray bytes;
    // Starts from an array that already has four bytes and a position of 3. The expected text
    // begins at byte 0 with nothing before or after it, so writing replaces the old content.
    bytes.init(4);
    bytes.setPosition(3);
    set.writeByteArray(&bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.getLength()),
              "[default]\r\nbody=m/arm.mesh\r\n");
    // A null target must be tolerated without a crash.
    set.writeByteArray(nullptr);
    set.reset();
}

// The written text names what the character holds: an animation set that has
// not arrived, or waits for the packs, is left out like a part still loading.
TEST(AvatarSetText, AnAnimationSetNotYetHeldIsNotWritten)
{
    CharacterEngine engine;
    // missing.txt is not served, so this set gets its body but no animation set.
    engine.serve("a/e.txt", "[default]\r\nanimset=missing.txt\r\nbody=body.mesh\r\n");
    engine.serve("a/body.mesh", modelfix::writeMesh(modelfix::armMesh()));
    engine.serve("a/f.txt", "[default]\r\nanimset=anim.txt\r\nbody=body.mesh\r\n");
    engine.serve("a/anim.txt", modelfix::armAnimationSet());
    struct Case {
        const char* text;
        bool packs;
        const char* written;
    };
    for (const Case& c :
         {Case{"a/e.txt", false, "[default]\r\nbody=a/body.mesh\r\n"}, Case{"a/f.txt", true, "[default]\r\n"}}) {
        // No pack is served in this test, so with packs on, both body and animation set keep
        // waiting and just the section line is written.
        PackModeGuard packs(c.packs);
        QXAvatarSet set;
        set.setAvatarTxt(c.text);
        // In pack mode the body cannot arrive, so waiting for it would run into the limit; there
        // the applied text is enough.
        ASSERT_TRUE(engine.pumpUntil([&] { return set.isInited() && (c.packs || !set.getBodyResUrl().empty()); }))
            << c.text;
        // Gives a late animation set a few more frames to turn up before its absence is checked.
        engine.frames(3);
        EXPECT_EQ(set.getAnimSet(), nullptr) << c.text;
        QXByteArray bytes;
        set.writeByteArray(&bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.getLength()), c.written) << c.text;
        set.reset();
    }
}

TEST(AvatarSetText, AbsoluteValuesAndOtherKeys)
{
    CharacterEngine engine;
    // The section need not be called default. A value with a leading slash is requested as it
    // stands, while x.mesh is resolved to a/x.mesh.
    engine.serve("a/c.txt", "[look]\r\nhair=/m/cube.mesh\r\ncape=x.mesh\r\n");
    QXAvatarSet set;
    set.setAvatarTxt("a/c.txt");
    ASSERT_TRUE(engine.pumpUntil([&] { return set.isInited() && timesAsked(engine, "/m/cube.mesh") > 0; }));
    EXPECT_EQ(timesAsked(engine, "/m/cube.mesh"), 1u);
    // An unknown key loads a part under -1.
    ASSERT_NE(set.getEntity(-1), nullptr);
    EXPECT_EQ(set.getEntity(-1)->meshStem, "a/x");
    set.reset();
}

TEST(AvatarSetEffects, BoundBeforeTheTextTheyPlayOnceItIsApplied)
{
    CharacterEngine engine;
    EffectMakerGuard maker;
    engine.serve("a/d.txt", "[default]\r\nbody=body.mesh\r\n");
    QXAvatarSet set;
    // Before the text is applied the binding is only remembered, hence the count of 0 that
    // follows.
    set.bindEffectSystem("fx/glow.effect");
    EXPECT_EQ(set.getEffectCount("fx/glow.effect"), 0);
    set.setAvatarTxt("a/d.txt");
    ASSERT_TRUE(engine.pumpUntil([&] { return set.isInited(); }));
    ASSERT_EQ(set.getEffectCount("fx/glow.effect"), 1);
    auto* effect = static_cast<TestEffect*>(set.getEffectSystem("fx/glow.effect", 0));
    EXPECT_EQ(effect->replays, 1);
    // Binding the same url again replays the existing effect instead of adding a second one.
    set.bindEffectSystem("fx/glow.effect");
    EXPECT_EQ(set.getEffectCount("fx/glow.effect"), 1);
    EXPECT_EQ(effect->replays, 2);
    set.reset();
}

TEST(AvatarSetLooks, TimedTintAndGrayEndByThemselves)
{
    CharacterEngine engine;
    QXAvatarSet set;
    QXEntity* body = set.setEntity(QXAvatar::PART_BODY, "m/arm.mesh", false);
    // Red, to last 500. The body's green drops from its normal 1 to 0 at once, without a frame in
    // between.
    set.setDurationColor(1, 0, 0, 500);
    EXPECT_FLOAT_EQ(body->getColor().g, 0.0f);
    engine.frame(300);
    // A second call restarts the timer with the new colour.
    set.setDurationColor(0, 0, 1, 500);
    // 600 has passed since the first call, which would have ended at 500, but just 300 since the
    // second, so blue still holds. The next 300 bring that to 600 and the normal colour returns.
    engine.frame(300);
    EXPECT_FLOAT_EQ(body->getColor().b, 1.0f);
    EXPECT_FLOAT_EQ(body->getColor().r, 0.0f);
    engine.frame(300);
    EXPECT_FLOAT_EQ(body->getColor().r, 1.0f);
    EXPECT_FLOAT_EQ(set.getColor().g, 1.0f);

    set.setDurationGray(200);
    EXPECT_TRUE(body->showGray);
    engine.frame(250);
    EXPECT_FALSE(body->showGray);
    // A duration of 0 sets no end: the body is still gray after fifty frames.
    set.setDurationGray(0);
    engine.frames(50);
    EXPECT_TRUE(body->showGray);
    set.reset();
}
