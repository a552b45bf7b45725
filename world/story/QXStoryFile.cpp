/*
 * Turns a cut-scene's XML tree into camera, node and event objects, and writes such objects back
 * as a tree. Reading runs top down: the root's attributes, then the cameras, then the nodes, each
 * of which reads its own events; a new object is handed to its owner's list once its fields are
 * filled. Writing follows the same shape, so a read helper and its write counterpart must agree on
 * attribute names and separators. The type tables serve both directions. No state is kept between
 * calls, and the caller supplies the tree.
 */
#include "world/story/QXStoryFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/QXUtils.h"
#include "core/QXVector3.h"
#include "core/QXXML.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryCamera.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryNode.h"

namespace {

struct TypeName {
    const char* name;
    int type;
};

// Reading and writing both search this table. A node type without a row here cannot be named in a
// document, and writing such a node leaves out its "type" attribute.
const TypeName kNodeTypes[] = {
    {"role", QXStoryNode::NODE_ROLE},
    {"effect", QXStoryNode::NODE_EFFECT},
    {"ui", QXStoryNode::NODE_UI},
};

const TypeName kEventTypes[] = {
    {"appear", QXStoryEvent::EVENT_APPEAR},     {"move", QXStoryEvent::EVENT_MOVE},
    {"displace", QXStoryEvent::EVENT_DISPLACE}, {"disappear", QXStoryEvent::EVENT_DISAPPEAR},
    {"speak", QXStoryEvent::EVENT_SPEAK},
};

// An unknown name leaves the type as it was.
template <std::size_t N>
void readType(const std::string& text, const TypeName (&names)[N], int& type)
{
    for (const TypeName& entry : names) {
        // The match is exact, so "Role" is not "role". A new event whose name is not found keeps
        // type 0, for which QXStoryEvent::start does nothing.
        if (text == entry.name) {
            type = entry.type;
            return;
        }
    }
}

template <std::size_t N>
void writeType(QXXML* xml, int type, const TypeName (&names)[N])
{
    for (const TypeName& entry : names) {
        if (type == entry.type) {
            xml->set("type", entry.name);
            return;
        }
    }
}

// Every piece, empty ones included ("" is one empty piece), up to most of
// them; the count of pieces past that is added to dropped.
std::vector<std::string> split(const std::string& text, char separator, std::size_t most, std::size_t& dropped)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        // Tested only after the previous piece ended in a separator, so a text with exactly most
        // pieces returns below with dropped untouched. With "1,2,3,4,5" and most 3, the rest is
        // "4,5": one separator plus one makes 2 dropped, counted without building strings for
        // them.
        if (pieces.size() == most) {
            dropped = 1 + static_cast<std::size_t>(
                              std::count(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), separator));
            return pieces;
        }
        if (at == std::string::npos) {
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        // After a trailing separator this equals the text's length, where substr still gives a
        // valid empty piece: "a;" becomes "a" and "".
        from = at + 1;
    }
}

// "" when every entry is empty (an empty list too).
std::string joinList(const std::vector<std::string>& list)
{
    bool allEmpty = true;
    for (const std::string& entry : list)
        allEmpty = allEmpty && entry.empty();
    if (allEmpty)
        return std::string();
    std::string text;
    // Empty entries keep their separators because a position in "files" selects the character
    // part: {"a", "", "b", ""} becomes "a;;b;" and reads back as the same four entries.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += ';';
        text += list[i];
    }
    return text;
}

void readList(QXXML* xml, const char* name, const std::string& nodeName, std::vector<std::string>& list)
{
    // The limit covers what the list already holds: with 60 entries there is room for 4 more. The
    // test before the subtraction keeps the unsigned result from wrapping when the list is over
    // the limit.
    const std::size_t room =
        list.size() < QXStoryFile::kMaxListEntries ? QXStoryFile::kMaxListEntries - list.size() : 0;
    std::size_t dropped = 0;
    for (std::string& piece : split(xml->get(name), ';', room, dropped))
        list.push_back(std::move(piece));
    if (dropped > 0) {
        // The name comes from the document too, so at most 64 bytes of it are printed.
        std::printf("STORY_ERROR: node \"%.64s\" lists %zu more %s than the %zu a node keeps; they are dropped\n",
                    nodeName.c_str(), dropped, name, QXStoryFile::kMaxListEntries);
        std::fflush(stdout);
    }
}

// Missing components stay 0; components past the third are ignored (not
// even cut out of the text).
QXVector3 readVector(QXXML* xml, const char* name)
{
    std::size_t dropped = 0;
    const std::vector<std::string> pieces = split(xml->get(name), ',', 3, dropped);
    float values[3] = {0.0f, 0.0f, 0.0f};
    // atof gives 0 for a piece that does not start with a number, so "1,,3" reads as (1, 0, 3).
    // The limit of 3 given to split keeps i inside values.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        values[i] = static_cast<float>(std::atof(pieces[i].c_str()));
    return QXVector3(values[0], values[1], values[2]);
}

void writeVector(QXXML* xml, const char* name, const QXVector3& v)
{
    // The comma is the separator readVector cuts at, so the three number texts must not contain
    // one.
    xml->set(name, QXUtils::toText(v.x) + "," + QXUtils::toText(v.y) + "," + QXUtils::toText(v.z));
}

void writeNumber(QXXML* xml, const char* name, float value)
{
    xml->set(name, QXUtils::toText(value));
}

bool readSwitch(QXXML* xml, const char* name)
{
    // Only the number 1 means on; 2 or a missing value reads as off.
    return xml->getInt(name) == 1;
}

void writeSwitch(QXXML* xml, const char* name, bool on)
{
    xml->set(name, on ? "1" : "0");
}

// Apart from an unknown type, every value read here replaces the class default. A missing "scale"
// therefore gives 0 rather than 1, and a missing "effectFollow" gives false rather than true.
void readEvent(QXXML* xml, QXStoryEvent& event)
{
    readType(xml->get("type"), kEventTypes, event.type);
    event.pos = readVector(xml, "pos");
    event.rot = xml->getNumber("rot");
    event.scale = xml->getNumber("scale");
    event.playAction = xml->get("playAction");
    event.nextAction = xml->get("nextAction");
    event.effectUrl = xml->get("effectUrl");
    event.effectFollow = readSwitch(xml, "effectFollow");
    event.effectDelay = xml->getNumber("effectDelay");
    event.effectDuration = xml->getNumber("effectDuration");
    event.text = xml->get("text");
    event.uipos = xml->getInt("uipos");
    event.time = xml->getNumber("time");
    event.duration = xml->getNumber("duration");
}

void writeEvent(const QXStoryEvent& event, QXXML* xml)
{
    writeType(xml, event.type, kEventTypes);
    writeVector(xml, "pos", event.pos);
    writeNumber(xml, "rot", event.rot);
    writeNumber(xml, "scale", event.scale);
    xml->set("playAction", event.playAction);
    xml->set("nextAction", event.nextAction);
    xml->set("effectUrl", event.effectUrl);
    writeSwitch(xml, "effectFollow", event.effectFollow);
    writeNumber(xml, "effectDelay", event.effectDelay);
    writeNumber(xml, "effectDuration", event.effectDuration);
    xml->set("text", event.text);
    xml->set("uipos", std::to_string(event.uipos));
    writeNumber(xml, "time", event.time);
    writeNumber(xml, "duration", event.duration);
}

void readNode(QXXML* xml, QXStoryNode& node)
{
    // Read before the lists, since readList names the node when it reports dropped entries.
    node.name = xml->get("name");
    readType(xml->get("type"), kNodeTypes, node.type);
    readList(xml, "files", node.name, node.files);
    node.animset = xml->get("animset");
    readList(xml, "binds", node.name, node.binds);
    node.mainRole = readSwitch(xml, "mainRole");
    // The cursor returned by element is owned here; nextElement moves that same cursor along, and
    // hasElement ends the loop.
    for (std::unique_ptr<QXXML> child(xml->element("event")); child && child->hasElement(); child->nextElement()) {
        auto* event = new QXStoryEvent();
        // addEvent records only which node holds the event; the node the event acts on has to be
        // set separately, and start does nothing without it.
        event->node = &node;
        readEvent(child.get(), *event);
        node.addEvent(event);
    }
}

void writeNode(const QXStoryNode& node, QXXML* xml)
{
    xml->set("name", node.name);
    writeType(xml, node.type, kNodeTypes);
    xml->set("files", joinList(node.files));
    xml->set("animset", node.animset);
    xml->set("binds", joinList(node.binds));
    writeSwitch(xml, "mainRole", node.mainRole);
    // Events go out in list order, and reading appends them, so the order survives a round trip.
    for (int i = 0; i < node.getEventCount(); ++i) {
        std::unique_ptr<QXXML> child(xml->insert("event"));
        if (child)
            writeEvent(*node.getEvent(i), child.get());
    }
}

}  // namespace

void QXStoryFile::read(QXXML* root, QXStory& story)
{
    if (!root)
        return;
    // These three values are replaced, while the cameras and nodes below are added to whatever the
    // story already holds.
    story.mDuration = root->getNumber("duration");
    story.mShowCaption = readSwitch(root, "showCaption");
    story.mCanSkip = readSwitch(root, "canSkip");
    for (std::unique_ptr<QXXML> child(root->element("camera")); child && child->hasElement(); child->nextElement()) {
        auto* camera = new QXStoryCamera();
        camera->eye = readVector(child.get(), "eye");
        camera->center = readVector(child.get(), "center");
        camera->up = readVector(child.get(), "up");
        camera->time = child->getNumber("time");
        story.addCamera(camera);
    }
    for (std::unique_ptr<QXXML> child(root->element("node")); child && child->hasElement(); child->nextElement()) {
        auto* node = new QXStoryNode();
        // QXStoryNode::start returns at once while the node has no story.
        node->story = &story;
        readNode(child.get(), *node);
        story.addNode(node);
    }
}

// Only sets attributes and inserts children; nothing here takes out children that root already
// has, so an empty root gives a document of this story alone.
void QXStoryFile::write(const QXStory& story, QXXML* root)
{
    if (!root)
        return;
    writeNumber(root, "duration", story.mDuration);
    writeSwitch(root, "showCaption", story.mShowCaption);
    writeSwitch(root, "canSkip", story.mCanSkip);
    for (int i = 0; i < story.getCameraCount(); ++i) {
        const QXStoryCamera* camera = story.getCamera(i);
        std::unique_ptr<QXXML> child(root->insert("camera"));
        // A failed insert loses this one camera; the rest of the story is still written.
        if (!child)
            continue;
        writeVector(child.get(), "eye", camera->eye);
        writeVector(child.get(), "center", camera->center);
        writeVector(child.get(), "up", camera->up);
        writeNumber(child.get(), "time", camera->time);
    }
    for (int i = 0; i < story.getNodeCount(); ++i) {
        std::unique_ptr<QXXML> child(root->insert("node"));
        if (child)
            writeNode(*story.getNode(i), child.get());
    }
}
