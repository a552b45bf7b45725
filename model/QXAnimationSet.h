#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/QXObject.h"
#include "core/QXStringVector.h"
#include "core/QXVector3.h"
#include "model/QXAnimation.h"
#include "model/QXAnimationBind.h"

class QXByteArray;
class QXTextLines;

// What a model can play, read from its animation-set text (key=value lines):
// named animations, a bind bone and position, hit and hurt positions and
// named bind records. Shared by every movable that names the same url.
//
// An animation line whose frame range is empty (end before start) or
// negative is refused when read, with one line on the console; the clock
// keeps such ranges (made later by scripts) finite as well.
class QXAnimationSet : public QXObject {
public:
    QXAnimationSet() = default;

    // lines: the file's lines with spaces outside quotes and the quotes
    // removed, blank and comment lines dropped.
    void parse(const std::vector<std::string>& lines, const std::string& url, const std::string& second);
    void parse(const QXTextLines& lines, const std::string& url, const std::string& second);
    // The set as text from position 0 (the array grows as needed): one line
    // per listed animation still in the map, then the bind and hit lines
    // when they differ from their defaults.
    void writeByteArray(QXByteArray* bytes) const;
    std::string toText() const;

    // Creates or reuses the record under name and sets these six fields; the
    // animation list is not touched.
    QXAnimation* addAnim(const std::string& animName, const std::string& skeletonFile, bool reversePlay,
                         float frameSpeed, uint32_t frameStart, uint32_t frameEnd);
    QXAnimationBind* addAnimBind(const std::string& bindName, const std::string& bone, float px, float py, float pz,
                                 float rx, float ry, float rz);
    // Moves the record to the new key (it keeps its address); the first
    // listed entry of the old name takes the new one. Nothing when the names
    // are equal, the new one exists or the old one does not.
    void changeAnimName(const std::string& oldName, const std::string& newName);
    // Erases the record from the map (the list keeps the name) and frees
    // it: the movables playing it let go (they hold it weakly). Nothing of a
    // removed record is kept, so a set can be edited for the whole session.
    void removeAnim(const std::string& animName);

    QXAnimation* getAnim(const std::string& animName) const;
    QXAnimationBind* getAnimBind(const std::string& bindName) const;

    // Seconds and frames at 30 frames a second times frameSpeed; 0 for a
    // name without an animation (and for a speed of 0).
    int getHitpointCount(const std::string& animName) const;
    float getHitpointTime(const std::string& animName, int n) const;
    float getTotalTime(const std::string& animName) const;
    float getCurrTime(const std::string& animName, int64_t frame) const;
    int getStartFrame(const std::string& animName) const;
    int getTotalFrame(const std::string& animName) const;
    int getTimeFrameID(const std::string& animName, float seconds) const;

    std::string getResUrl() const { return resUrl; }
    std::string getBindBone() const { return bindBone; }
    QXVector3& getBindPosition() { return bindPosition; }
    float getBindRotate() const { return bindRotate; }
    QXVector3& getHitPos() { return hitPosition; }
    QXVector3& getHurtPos() { return hurtPosition; }
    QXStringVector& getAnimList() { return animList; }

    std::string resUrl;
    std::string secondName;
    std::string bindBone;
    QXVector3 bindPosition;
    float bindRotate = 0.0f;
    QXVector3 hitPosition{0.0f, 0.0f, 0.5f};
    QXVector3 hurtPosition{0.0f, 0.0f, 0.5f};
    QXStringVector animList;
    std::map<std::string, std::unique_ptr<QXAnimationBind>> animBinds;
    std::map<std::string, std::unique_ptr<QXAnimation>> anims;
    std::string firstAnimName;

private:
    void parseLine(const std::string& line);
    void parseAnimation(const std::string& key, const std::string& value);
};
