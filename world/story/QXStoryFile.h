#pragma once

#include <cstddef>

class QXStory;
class QXXML;

// The ".story" document of a cut-scene: the duration and the two caption
// switches as attributes of the root, then "camera" elements and "node"
// elements with their "event" children, every value an attribute. Story
// documents are downloaded content: the reader takes any tree, reads a
// missing value as 0, "" or false and never looks past what is there.
class QXStoryFile {
public:
    // Pieces a node keeps of its "files" and "binds" lists: a role uses four
    // part files and a few bound effects. The pieces past it are dropped with
    // one STORY_ERROR line, so a list of separators alone (a string per
    // byte of the file) allocates nothing.
    static constexpr std::size_t kMaxListEntries = 64;

    // Appends the document's keyframes and nodes to the story's lists.
    static void read(QXXML* root, QXStory& story);
    // Writes the story into root: its attributes, then every keyframe, then
    // every node with its events.
    static void write(const QXStory& story, QXXML* root);
};
