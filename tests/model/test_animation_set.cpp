/*
 * Checks how an animation set is read from text lines, queried by time and frame, edited, and
 * written back as text. Most texts pass through cleanLines first, since parse expects lines
 * already stripped of spaces and quotes; a few tests hand it ready lines. The written helper
 * returns the text of writeByteArray, which is compared literally or parsed again. Each test
 * builds its own set, and no engine or frame loop takes part.
 */
#include "tests/model/ModelTestSupport.h"

#include "ModelFixtures.h"
#include "core/QXByteArray.h"
#include "core/QXUtils.h"
#include "model/QXAnimationSet.h"

using namespace model_test;

namespace {

// The file's lines as the asset queue hands them over: split at "\r\n",
// spaces outside quotes and the quotes removed, blank and comment lines
// dropped.
std::vector<std::string> cleanLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = QXUtils::eraseSpace(text.substr(start, end - start));
        // The check runs on the cleaned line, so a comment mark behind leading spaces is dropped
        // too.
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
        // Steps over the two bytes of "\r\n". A last line without them leaves start past the end
        // of the text, which ends the loop.
        start = end + 2;
    }
    return lines;
}

// Builds the string from pointer and length, so the whole content is compared whatever bytes it
// holds.
std::string written(const QXAnimationSet& set)
{
    QXByteArray bytes;
    set.writeByteArray(&bytes);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.getLength());
}

}  // namespace

// Both spellings of the line must give the same record. After the skeleton come the reverse flag,
// speed, first and last frame, then the marks: a bare 25 is a hit frame, 30:1 goes to tagOneFrames
// and 35:2 to comboFrames.
TEST(AnimationSet, AnAnimationLineParsesToItsRecord)
{
    for (const char* line : {"attack=0;hero,0,1.5,10,40,25,30:1,35:2;hit.wav",
                             "attack = 0;\"hero\", 0, 1.5, 10, 40, 25, 30:1, 35:2;hit.wav"}) {
        QXAnimationSet set;
        set.parse(cleanLines(line), "m/arm.txt", "");
        const QXAnimation* attack = set.getAnim("attack");
        ASSERT_NE(attack, nullptr) << line;
        EXPECT_EQ(attack->skeletonFile, "hero");
        EXPECT_FALSE(attack->reversePlay);
        EXPECT_FLOAT_EQ(attack->frameSpeed, 1.5f);
        EXPECT_EQ(attack->frameStart, 10u);
        EXPECT_EQ(attack->frameEnd, 40u);
        EXPECT_EQ(attack->hitFrames.frames(), std::vector<int32_t>{25});
        EXPECT_EQ(attack->tagOneFrames, std::vector<int32_t>{30});
        EXPECT_EQ(attack->comboFrames, std::vector<int32_t>{35});
        EXPECT_EQ(attack->soundFile, "hit.wav");
        EXPECT_EQ(set.firstAnimName, "attack");
        EXPECT_EQ(set.animList.items(), std::vector<std::string>{"attack"});
    }
}

TEST(AnimationSet, TheFixtureSetReadsItsBindHitAndBindRecords)
{
    QXAnimationSet set;
    set.parse(cleanLines(modelfix::armAnimationSet()), "m/arm.txt", "");
    EXPECT_EQ(set.animList.items(), (std::vector<std::string>{"attack", "idle", "wave"}));
    ASSERT_NE(set.getAnim("wave"), nullptr);
    EXPECT_TRUE(set.getAnim("wave")->reversePlay);
    EXPECT_EQ(set.getAnim("wave")->skeletonFile, "hero");
    EXPECT_EQ(set.bindBone, "elbow");
    EXPECT_FLOAT_EQ(set.bindPosition.x, 0.5f);
    EXPECT_FLOAT_EQ(set.bindRotate, 90.0f);
    // The set writes both points in one hitpos line of six numbers: the first three are the hit
    // position, the last three the hurt position.
    EXPECT_FLOAT_EQ(set.hitPosition.z, 1.5f);
    EXPECT_FLOAT_EQ(set.hurtPosition.z, 0.5f);
    ASSERT_NE(set.getAnimBind("sword"), nullptr);
    EXPECT_EQ(set.getAnimBind("sword")->bone, "elbow");
    EXPECT_FLOAT_EQ(set.getAnimBind("sword")->rotation.z, 90.0f);
}

TEST(AnimationSet, WritingThenParsingRoundTrips)
{
    QXAnimationSet set;
    set.parse(cleanLines(modelfix::armAnimationSet()), "m/arm.txt", "");
    const std::string text = written(set);
    // The text carries skeleton, direction, speed and range of each record, but not the hit
    // frames, the sound or the "sword" bind record, so the loop below compares just the fields
    // that survive.
    EXPECT_EQ(text,
              "attack=0;\"hero\",0,1.5,10,40\r\n"
              "idle=0;\"hero\",0,1,10,40\r\n"
              "wave=0;\"hero\",1,2,0,40\r\n"
              "bindpos=\"elbow\",0.5,0,0,90\r\n"
              "hitpos=0,0,1.5,0,0,0.5\r\n");

    QXAnimationSet again;
    again.parse(cleanLines(text), "m/copy.txt", "");
    EXPECT_EQ(again.animList.items(), set.animList.items());
    for (const std::string& name : set.animList.items()) {
        const QXAnimation* a = set.getAnim(name);
        const QXAnimation* b = again.getAnim(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->skeletonFile, a->skeletonFile);
        EXPECT_EQ(b->reversePlay, a->reversePlay);
        EXPECT_FLOAT_EQ(b->frameSpeed, a->frameSpeed);
        EXPECT_EQ(b->frameStart, a->frameStart);
        EXPECT_EQ(b->frameEnd, a->frameEnd);
    }
    EXPECT_EQ(again.bindBone, set.bindBone);
    EXPECT_FLOAT_EQ(again.bindRotate, set.bindRotate);
    EXPECT_FLOAT_EQ(again.hitPosition.z, set.hitPosition.z);
    // Writing the copy gives the same text again, so nothing drifts over repeated saves.
    EXPECT_EQ(written(again), text);
}

// Times rest on 30 frames a second times the record's speed: "a" spans 30 frames at speed 1 and
// lasts 1 s, "b" spans 30 at speed 2 and lasts 0.5 s.
TEST(AnimationSet, TimeAndFrameQueries)
{
    QXAnimationSet set;
    set.addAnim("a", "hero", false, 1.0f, 10, 40);
    set.addAnim("b", "hero", false, 2.0f, 0, 30);
    set.getAnim("a")->hitFrames = {25};
    EXPECT_FLOAT_EQ(set.getTotalTime("a"), 1.0f);
    EXPECT_FLOAT_EQ(set.getTotalTime("b"), 0.5f);
    // 0.5 s is 15 frames after frame 10. Times outside the animation are held to its first or last
    // frame.
    EXPECT_EQ(set.getTimeFrameID("a", 0.5f), 25);
    EXPECT_EQ(set.getTimeFrameID("a", 5.0f), 40);
    EXPECT_EQ(set.getTimeFrameID("a", -5.0f), 10);
    EXPECT_FLOAT_EQ(set.getCurrTime("a", 5), 0.0f);
    EXPECT_FLOAT_EQ(set.getCurrTime("a", 100), 1.0f);
    // The hit mark at 25 lies 15 frames after the start, so 15 / 30 = 0.5 s. An index below 0 or
    // past the one mark gives 0.
    EXPECT_FLOAT_EQ(set.getHitpointTime("a", 0), 0.5f);
    EXPECT_FLOAT_EQ(set.getHitpointTime("a", -1), 0.0f);
    EXPECT_FLOAT_EQ(set.getHitpointTime("a", 1), 0.0f);
    // The total is end minus start, 40 - 10, one less than the number of frames shown.
    EXPECT_EQ(set.getTotalFrame("a"), 30);
    // A range written last frame first counts backwards, and the widest
    // ranges saturate instead of wrapping.
    const struct {
        uint32_t start, end;
        int frames;
    } ranges[] = {{40, 10, -30}, {1, 0, -1}, {0, 4294967295u, 2147483647}, {4294967295u, 0, -2147483647 - 1}};
    for (const auto& range : ranges) {
        set.addAnim("range", "hero", false, 1.0f, range.start, range.end);
        EXPECT_EQ(set.getTotalFrame("range"), range.frames) << range.start << ".." << range.end;
    }
    EXPECT_FLOAT_EQ(set.getTotalTime("missing"), 0.0f);
    EXPECT_EQ(set.getTimeFrameID("missing", 1.0f), 0);
    // Past 2^24 a float skips odd frames: the clamp still keeps to the
    // animation's own first and last frame.
    set.addAnim("far", "hero", false, 1.0f, 16777217, 16777247);
    // As a float, 16777217 rounds to 16777216, one below the first frame, and 16777247 rounds to
    // 16777248, one past the last. A clamp done in floats alone would leave the range.
    EXPECT_EQ(set.getTimeFrameID("far", -5.0f), 16777217);
    EXPECT_EQ(set.getTimeFrameID("far", 5.0f), 16777247);
}

TEST(AnimationSet, LinesThatAreSkippedRenamedOrEdited)
{
    QXAnimationSet set;
    set.parse({"first=1;hero,0,1,0,10", "run=0;hero,0,1,0,10", "walk=0;hero,0,1,20,30", "bindpos=spine,1,2,3",
               "ridepos=4,5,6"},
              "m/x.txt", "");
    // A line whose first number is 1 makes no record, yet its name still becomes firstAnimName.
    EXPECT_EQ(set.firstAnimName, "first");
    EXPECT_EQ(set.getAnim("first"), nullptr);
    EXPECT_EQ(set.bindBone, "spine");
    // The ridepos line comes later and replaces the position 1,2,3 from bindpos, while the bone
    // stays. With no fifth value the rotation is 0.
    EXPECT_FLOAT_EQ(set.bindPosition.x, 4.0f);
    EXPECT_FLOAT_EQ(set.bindRotate, 0.0f);

    QXAnimation* run = set.getAnim("run");
    set.changeAnimName("run", "walk");
    EXPECT_EQ(set.getAnim("run"), run) << "walk exists: nothing changes";
    set.changeAnimName("run", "sprint");
    // A rename keeps the record at its address, so held pointers stay good, and changes its name
    // and its list entry in place.
    EXPECT_EQ(set.getAnim("sprint"), run);
    EXPECT_EQ(run->name, "sprint");
    EXPECT_EQ(set.animList.items(), (std::vector<std::string>{"sprint", "walk"}));

    set.addAnim("new", "hero", false, 1, 0, 5);
    set.removeAnim("walk");
    // addAnim and removeAnim leave the name list alone. Writing needs both a listed name and a
    // record, so neither "new" nor "walk" appears in the text.
    EXPECT_EQ(set.animList.items(), (std::vector<std::string>{"sprint", "walk"}));
    EXPECT_EQ(written(set), "sprint=0;\"hero\",0,1,0,10\r\nbindpos=\"spine\",4,5,6,0\r\n");
}

// An end frame before the start frame would make the clock's wrap loop run
// nearly for ever: such a line is refused with one console line.
TEST(AnimationSet, AnEmptyFrameRangeIsRefusedWhenRead)
{
    QXAnimationSet set;
    testing::internal::CaptureStdout();
    set.parse({"back=0;hero,0,1,40,10", "neg=0;hero,0,1,-5,10", "ok=0;hero,0,1,3,3"}, "m/bad.txt", "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(set.getAnim("back"), nullptr);
    // A negative start is refused too, while a range of one frame, 3 to 3, is kept.
    EXPECT_EQ(set.getAnim("neg"), nullptr);
    EXPECT_NE(set.getAnim("ok"), nullptr);
    EXPECT_EQ(set.animList.items(), std::vector<std::string>{"ok"});
    EXPECT_NE(out.find("ANIM_ERROR: m/bad.txt: animation 'back' has no frames from 40 to 10"), std::string::npos)
        << out;
}
