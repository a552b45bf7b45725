/*
 * Turns animation-set lines into records, answers frame and time questions about them and writes
 * them back as text. Each line goes through parseLine, which stores the known position keys itself
 * and hands any other key to parseAnimation as an animation's name. Records sit in maps behind
 * unique_ptr, so their addresses survive changes to the map. The list of names is kept apart from
 * the map and gives the order of the written text; it may hold names whose record is gone. Frames
 * are unsigned in the records, so differences are taken in 64 bits or after clamping.
 */
#include "model/QXAnimationSet.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/QXByteArray.h"
#include "core/QXTextLines.h"
#include "core/QXUtils.h"

namespace {

// The pieces between separators, empty pieces kept, the last always there.
std::vector<std::string> split(const std::string& text, char separator)
{
    // "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so callers may read
    // piece 0 without a test.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

const std::string& piece(const std::vector<std::string>& pieces, size_t i)
{
    // Static because the result is a reference: a missing piece must outlive the call. A found
    // piece lives only as long as the vector it came from.
    static const std::string empty;
    return i < pieces.size() ? pieces[i] : empty;
}

// The integer at the start of the text as "%d" reads it (0 without one);
// values beyond the int range stop at its ends.
int toInt(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // No digits were read. Text after a number is ignored, so "12x" gives 12.
    if (end == begin)
        return 0;
    // strtoll stops at the ends of long long and sets errno, which is why errno is cleared before
    // the call.
    if (value > INT_MAX || (errno == ERANGE && value > 0))
        return INT_MAX;
    if (value < INT_MIN || (errno == ERANGE && value < 0))
        return INT_MIN;
    return static_cast<int>(value);
}

// atof of the text; what is not a finite number reads as 0.
float toReal(const std::string& text)
{
    const double value = std::atof(text.c_str());
    // The limit lies a little below the largest float, so the cast cannot overflow to infinity.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e38)
        return 0.0f;
    return static_cast<float>(value);
}

float frameRate(const QXAnimation& anim)
{
    return anim.frameSpeed * 30.0f;
}

// v kept within lo .. hi (compared as the engine's float frame values),
// then truncated; never outside the 32-bit frame range.
// The bounds are compared as doubles, which hold every uint32_t: as floats,
// frame numbers past 2^24 round, and a bound rounded down let the frame fall
// before the animation's first.
uint32_t clampFrame(float v, uint32_t lo, uint32_t hi)
{
    // A value that is not a number would pass both comparisons below and reach the integer cast,
    // so it becomes the lower bound first.
    double d = std::isnan(v) ? static_cast<double>(lo) : static_cast<double>(v);
    if (d > static_cast<double>(hi))
        d = static_cast<double>(hi);
    // Tested last, so the lower bound wins when the range is reversed: with 10 to 5 every value
    // gives 10. getCurrTime relies on this when it subtracts the start unsigned.
    if (d < static_cast<double>(lo))
        d = static_cast<double>(lo);
    if (d >= 4294967295.0)
        return 4294967295u;
    return d <= 0.0 ? 0u : static_cast<uint32_t>(d);
}

int saturatingInt(uint32_t value)
{
    // Script-facing frame numbers are int: 3000000000 answers 2147483647 instead of turning
    // negative.
    return value > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

bool nearly(float a, float b)
{
    return std::fabs(a - b) <= 0.001f;
}

}  // namespace

void QXAnimationSet::parse(const std::vector<std::string>& lines, const std::string& url, const std::string& second)
{
    // Set before the lines are read, because the message for a refused animation names the url.
    resUrl = url;
    secondName = second;
    for (const std::string& line : lines)
        parseLine(line);
}

void QXAnimationSet::parse(const QXTextLines& lines, const std::string& url, const std::string& second)
{
    resUrl = url;
    secondName = second;
    // One line at a time: the loaded text stays one block.
    std::string text;
    for (std::string_view line : lines) {
        // The one string is reused for each line, so its buffer is kept from line to line.
        text.assign(line.data(), line.size());
        parseLine(text);
    }
}

void QXAnimationSet::parseLine(const std::string& line)
{
    const std::vector<std::string> pieces = split(line, '=');
    const std::string& key = pieces[0];
    const std::string& value = piece(pieces, 1);
    if (key == "bindpos") {
        const std::vector<std::string> v = split(value, ',');
        bindBone = piece(v, 0);
        bindPosition.setVal(toReal(piece(v, 1)), toReal(piece(v, 2)), toReal(piece(v, 3)));
        // The rotation may be left out and is then 0, also when an earlier line had set one.
        bindRotate = v.size() > 4 ? toReal(piece(v, 4)) : 0.0f;
    } else if (key == "hitpos") {
        const std::vector<std::string> v = split(value, ',');
        hitPosition.setVal(toReal(piece(v, 0)), toReal(piece(v, 1)), toReal(piece(v, 2)));
    } else if (key == "hurtpos") {
        const std::vector<std::string> v = split(value, ',');
        hurtPosition.setVal(toReal(piece(v, 0)), toReal(piece(v, 1)), toReal(piece(v, 2)));
    } else if (key == "ridepos") {
        const std::vector<std::string> v = split(value, ',');
        // Shares bindPosition with "bindpos", so the later of the two lines decides; the bone and
        // the rotation stay as they are.
        bindPosition.setVal(toReal(piece(v, 0)), toReal(piece(v, 1)), toReal(piece(v, 2)));
    } else if (key == "attachpos") {
        // Known but not stored. Without this branch the key would be read as the name of an
        // animation.
        return;
    } else if (key == "animbind") {
        for (const std::string& entry : split(value, ';')) {
            const std::vector<std::string> v = split(entry, ',');
            // Only complete entries count: name, bone, three position and three rotation values.
            // The empty piece after a closing ";" is dropped here too.
            if (v.size() == 8)
                addAnimBind(v[0], v[1], toReal(v[2]), toReal(v[3]), toReal(v[4]), toReal(v[5]), toReal(v[6]),
                            toReal(v[7]));
        }
    } else {
        parseAnimation(key, value);
    }
}

void QXAnimationSet::parseAnimation(const std::string& key, const std::string& value)
{
    if (firstAnimName.empty())
        firstAnimName = key;
    // For "run=0;hero,0,1,10,40,15,20:2;step" the pieces are "0", the comma list and "step". The
    // list gives file hero, forward play, speed 1, frames 10 to 40, a hit mark at 15 and a combo
    // mark at 20, and the sound is "step".
    const std::vector<std::string> p = split(value, ';');
    // A first piece with a number other than 0 makes the line be passed over; an empty one counts
    // as 0.
    if (!p[0].empty() && toInt(p[0]) != 0)
        return;
    const std::vector<std::string> s = split(piece(p, 1), ',');
    const int start = toInt(piece(s, 3));
    const int end = toInt(piece(s, 4));
    // An empty or negative range would make every wrap of the clock run
    // (nearly) for ever; such a line is refused here.
    if (start < 0 || end < start) {
        std::printf("ANIM_ERROR: %s: animation '%s' has no frames from %d to %d\n", resUrl.c_str(), key.c_str(), start,
                    end);
        std::fflush(stdout);
        return;
    }
    // The casts to unsigned hold because negative frames were refused above.
    QXAnimation* anim = addAnim(key, piece(s, 0), toInt(piece(s, 1)) != 0, toReal(piece(s, 2)),
                                static_cast<uint32_t>(start), static_cast<uint32_t>(end));
    // addAnim leaves the list alone, so the name is listed here; without it toText would not write
    // the animation.
    animList.push(key);
    for (size_t i = 5; i < s.size(); ++i) {
        const std::vector<std::string> mark = split(s[i], ':');
        const int frame = toInt(mark[0]);
        // A mark is "frame" or "frame:tag". Tags other than 0, 1 and 2 are dropped.
        const int tag = mark.size() > 1 && !mark[1].empty() ? toInt(mark[1]) : 0;
        if (tag == 0)
            anim->hitFrames.push_back(frame);
        else if (tag == 1)
            anim->tagOneFrames.push_back(frame);
        else if (tag == 2)
            anim->comboFrames.push_back(frame);
    }
    if (p.size() > 2)
        anim->soundFile = p[2];
    // Pieces 3 to 6 fill the four texts; the upper limit keeps a longer line from writing past the
    // array.
    for (size_t i = 3; i < p.size() && i < 7; ++i)
        anim->texts[i - 3] = p[i];
}

std::string QXAnimationSet::toText() const
{
    std::string text;
    for (const std::string& listed : animList.items()) {
        const QXAnimation* anim = getAnim(listed);
        // removeAnim leaves the name in the list, so a listed name may have no record.
        if (!anim)
            continue;
        // The "0" before the first ";" is the value parseAnimation needs to accept the line when
        // it is read again.
        text += listed + "=0;\"" + anim->skeletonFile + "\"," + QXUtils::toString(anim->reversePlay ? 1 : 0, 10, 0) +
                "," + QXUtils::toText(anim->frameSpeed) + "," +
                QXUtils::toString(saturatingInt(anim->frameStart), 10, 0) + "," +
                QXUtils::toString(saturatingInt(anim->frameEnd), 10, 0) + "\r\n";
    }
    // Written only when something differs from the defaults by more than 0.001: a lone x of 0.0005
    // writes no line, while a bone name alone is enough.
    if (!bindBone.empty() || !nearly(bindPosition.x, 0) || !nearly(bindPosition.y, 0) || !nearly(bindPosition.z, 0) ||
        !nearly(bindRotate, 0)) {
        text += "bindpos=\"" + bindBone + "\"," + QXUtils::toText(bindPosition.x) + "," +
                QXUtils::toText(bindPosition.y) + "," + QXUtils::toText(bindPosition.z) + "," +
                QXUtils::toText(bindRotate) + "\r\n";
    }
    // These numbers repeat the initial values of hitPosition and hurtPosition in the class and
    // have to change with them.
    const bool defaultHit = nearly(hitPosition.x, 0) && nearly(hitPosition.y, 0) && nearly(hitPosition.z, 0.5f);
    const bool defaultHurt = nearly(hurtPosition.x, 0) && nearly(hurtPosition.y, 0) && nearly(hurtPosition.z, 0.5f);
    if (!defaultHit || !defaultHurt) {
        text += "hitpos=" + QXUtils::toText(hitPosition.x) + "," + QXUtils::toText(hitPosition.y) + "," +
                QXUtils::toText(hitPosition.z) + "," + QXUtils::toText(hurtPosition.x) + "," +
                QXUtils::toText(hurtPosition.y) + "," + QXUtils::toText(hurtPosition.z) + "\r\n";
    }
    return text;
}

void QXAnimationSet::writeByteArray(QXByteArray* bytes) const
{
    if (!bytes)
        return;
    bytes->setPosition(0);
    bytes->writeUTFBytes(toText());
}

QXAnimation* QXAnimationSet::addAnim(const std::string& animName, const std::string& skeletonFile, bool reversePlay,
                                     float frameSpeed, uint32_t frameStart, uint32_t frameEnd)
{
    // Creates an empty slot for a new name and finds the record of a known one. A known record is
    // updated in place, so pointers to it stay good, and its marks, sound and texts are kept.
    std::unique_ptr<QXAnimation>& slot = anims[animName];
    if (!slot) {
        slot = std::make_unique<QXAnimation>();
        slot->name = animName;
    }
    slot->skeletonFile = skeletonFile;
    slot->reversePlay = reversePlay;
    slot->frameSpeed = frameSpeed;
    slot->frameStart = frameStart;
    slot->frameEnd = frameEnd;
    return slot.get();
}

QXAnimationBind* QXAnimationSet::addAnimBind(const std::string& bindName, const std::string& bone, float px, float py,
                                             float pz, float rx, float ry, float rz)
{
    std::unique_ptr<QXAnimationBind>& slot = animBinds[bindName];
    if (!slot) {
        slot = std::make_unique<QXAnimationBind>();
        // Weak, so the record does not keep alive the set that owns it.
        slot->owner.reset(this);
    }
    slot->name = bindName;
    slot->bone = bone;
    slot->position.setVal(px, py, pz);
    slot->rotation.setVal(rx, ry, rz);
    return slot.get();
}

void QXAnimationSet::changeAnimName(const std::string& oldName, const std::string& newName)
{
    // Taking a name already in use would destroy the record stored under it.
    if (oldName == newName || anims.count(newName))
        return;
    auto found = anims.find(oldName);
    if (found == anims.end())
        return;
    // Only the owning pointer moves to the new key. The record stays where it is, so a movable
    // that is playing it keeps its reference.
    std::unique_ptr<QXAnimation> record = std::move(found->second);
    anims.erase(found);
    record->name = newName;
    anims[newName] = std::move(record);
    for (int i = 0; i < animList.size(); ++i) {
        if (animList[static_cast<size_t>(i)] == oldName) {
            animList.erase(i);
            // Inserted at the index just freed, so the order of the list does not change.
            animList.insert(i, newName);
            break;
        }
    }
}

void QXAnimationSet::removeAnim(const std::string& animName)
{
    auto found = anims.find(animName);
    if (found == anims.end())
        return;
    // Engine work that calls scripts reads the record through a weak
    // reference after each call (the clock does not read it after its
    // events), so the record goes at once: a script removing records in a
    // loop inside one listener keeps none of them.
    anims.erase(found);
}

QXAnimation* QXAnimationSet::getAnim(const std::string& animName) const
{
    auto found = anims.find(animName);
    // The map keeps ownership: the pointer is good until the record is removed or the set is
    // destroyed.
    return found == anims.end() ? nullptr : found->second.get();
}

QXAnimationBind* QXAnimationSet::getAnimBind(const std::string& bindName) const
{
    auto found = animBinds.find(bindName);
    return found == animBinds.end() ? nullptr : found->second.get();
}

int QXAnimationSet::getHitpointCount(const std::string& animName) const
{
    const QXAnimation* anim = getAnim(animName);
    return anim ? static_cast<int>(anim->hitFrames.size()) : 0;
}

float QXAnimationSet::getHitpointTime(const std::string& animName, int n) const
{
    const QXAnimation* anim = getAnim(animName);
    // A speed of 0 is caught here because the time is found by dividing by the rate.
    if (!anim || n < 0 || static_cast<size_t>(n) >= anim->hitFrames.size() || frameRate(*anim) == 0.0f)
        return 0.0f;
    // A mark before the range's start comes before it: negative, never the
    // unsigned wrap-around of the difference.
    const int64_t frames =
        static_cast<int64_t>(anim->hitFrames[static_cast<size_t>(n)]) - static_cast<int64_t>(anim->frameStart);
    // With a start of 10, speed 1 and a mark at 15 this is 5 / 30, about 0.17 seconds; a mark at 4
    // gives -0.2.
    return static_cast<float>(frames) / frameRate(*anim);
}

float QXAnimationSet::getTotalTime(const std::string& animName) const
{
    const QXAnimation* anim = getAnim(animName);
    if (!anim || frameRate(*anim) == 0.0f)
        return 0.0f;
    // A range written last frame first lasts a negative time, as its frame
    // count is negative.
    const int64_t frames = static_cast<int64_t>(anim->frameEnd) - static_cast<int64_t>(anim->frameStart);
    // Counts the steps from first to last frame: 10 to 40 at speed 1 is 30 steps, so 1 second.
    return static_cast<float>(frames) / frameRate(*anim);
}

float QXAnimationSet::getCurrTime(const std::string& animName, int64_t frame) const
{
    const QXAnimation* anim = getAnim(animName);
    if (!anim || frameRate(*anim) == 0.0f)
        return 0.0f;
    // A frame outside the range counts as its nearest end, so the time is measured from the first
    // frame and the unsigned difference below cannot wrap. In a range of 10 to 40 at speed 1,
    // frame 25 gives 0.5 seconds and frame 99 gives 1.
    const uint32_t clamped = clampFrame(static_cast<float>(frame), anim->frameStart, anim->frameEnd);
    return static_cast<float>(clamped - anim->frameStart) / frameRate(*anim);
}

int QXAnimationSet::getStartFrame(const std::string& animName) const
{
    const QXAnimation* anim = getAnim(animName);
    return anim ? saturatingInt(anim->frameStart) : 0;
}

int QXAnimationSet::getTotalFrame(const std::string& animName) const
{
    const QXAnimation* anim = getAnim(animName);
    if (!anim)
        return 0;
    // A range written last frame first counts backwards; the count is never
    // the unsigned wrap-around of that difference.
    const int64_t count = static_cast<int64_t>(anim->frameEnd) - static_cast<int64_t>(anim->frameStart);
    // The difference of two 32-bit frame numbers can exceed int: 0 to 4294967295 answers the
    // largest int.
    return static_cast<int>(
        std::clamp<int64_t>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int QXAnimationSet::getTimeFrameID(const std::string& animName, float seconds) const
{
    const QXAnimation* anim = getAnim(animName);
    if (!anim)
        return 0;
    // The reverse of getCurrTime: with a start of 10 and speed 1, 0.5 seconds gives frame 25.
    // Times before the start or past the end stop at the range's ends, so 5 seconds in a range of
    // 10 to 40 gives 40 and not 160.
    const float frame = static_cast<float>(anim->frameStart) + seconds * frameRate(*anim);
    return saturatingInt(clampFrame(frame, anim->frameStart, anim->frameEnd));
}
