#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QXRankedList.h"
#include "core/QXWeakRef.h"
#include "effects/QXEffectSystem.h"

class QXAvatar;
class QXLayout;
class QXRole;
class QXStory;
class QXStoryEvent;

// One actor of a cut-scene: a character, an effect or a UI layout, with its
// timed events. The node owns its events. While the cut-scene plays the node
// makes its object (start); the object lives in the display tree (the
// cut-scene, its effect layer or its UI layer) and the node only names it,
// so every object field reads null once the object is gone.
class QXStoryNode : public QXWeakTarget {
public:
    static constexpr int NODE_ROLE = 1;
    static constexpr int NODE_EFFECT = 2;
    static constexpr int NODE_UI = 3;

    // Part codes of the character parts, in the order of the file list:
    // body, weapon, hair, face.
    static const int kPartCodes[4];

    QXStoryNode() = default;
    virtual ~QXStoryNode();
    QXStoryNode(const QXStoryNode&) = delete;
    QXStoryNode& operator=(const QXStoryNode&) = delete;

    // A different type drops the node's objects.
    void setType(int value);
    // Ends the tweens of the role, effect and layout, takes each out of its
    // parent with dispose (or disposes it) and forgets it.
    void clearObjects();
    // Hands a changed set on to the live object: the role's animation set,
    // the effect's file, the layout's file.
    void setAnimset(const std::string& value);

    std::string getBodyResUrl() const { return fileAt(0); }
    std::string getWeaponResUrl() const { return fileAt(1); }
    std::string getHairResUrl() const { return fileAt(2); }
    std::string getFaceResUrl() const { return fileAt(3); }
    void setBodyResUrl(const std::string& url) { setFileAt(0, url); }
    void setWeaponResUrl(const std::string& url) { setFileAt(1, url); }
    void setHairResUrl(const std::string& url) { setFileAt(2, url); }
    void setFaceResUrl(const std::string& url) { setFileAt(3, url); }

    // The node takes the event over, from the node that held it before if
    // any. An event already in the list changes nothing; -1 (or any index
    // past the end) appends, an index below -1 inserts at the front. The
    // event's node is not set here.
    void addEvent(QXStoryEvent* event, int index = -1);
    // Frees the event when it is in the list, as QXStory::removeNode frees
    // a node.
    void removeEvent(QXStoryEvent* event);
    int getEventIndex(const QXStoryEvent* event) const;
    // Null outside the list.
    QXStoryEvent* getEvent(int index) const;
    int getEventCount() const { return static_cast<int>(mEvents.size()); }

    // Prepares the node for playback inside its story: makes its object,
    // hidden, or hides the one it has. Nothing without a story.
    void start();

    // Keeps an effect of url attached to a character of the cut-scene (a
    // node's role, the caption portrait): its first effect of that url
    // again, or one from the effect pool, played at the character's origin
    // above its other children. Unlike an avatar text's bindings it never
    // waits: story characters are dressed from their node, not from a text.
    static void bindEffect(QXAvatar& character, const std::string& url);

    QXWeakRef<QXStory> story;
    std::string name;
    int type = 0;
    std::vector<std::string> files;
    std::string animset;
    std::vector<std::string> binds;
    bool mainRole = false;
    QXWeakRef<QXRole> role;
    QXWeakRef<QXEffectSystem> effect;
    QXWeakRef<QXLayout> ui;

private:
    friend class QXStory;
    friend class QXStoryEvent;
    // Takes the event out of the list without deleting it.
    void letGoEvent(QXStoryEvent* event);
    // Removed from its story: weak references read null from now on, while
    // the memory waits for the engine to leave the node.
    void retire() { expireWeakRefs(); }

    std::string fileAt(std::size_t index) const { return index < files.size() ? files[index] : std::string(); }
    void setFileAt(std::size_t index, const std::string& url);
    void startRole(QXStory& owner);
    void startEffect(QXStory& owner);
    void startLayout(QXStory& owner);

    // Owned: deleted with the node or when removed.
    QXRankedList<QXStoryEvent> mEvents;
    // The story whose list holds the node (not the script's `story`).
    QXWeakRef<QXStory> mHolder;
};
