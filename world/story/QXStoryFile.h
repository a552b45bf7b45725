#pragma once

class QXStory;
class QXXML;

// The ".story" document of a cut-scene: the duration and the two caption
// switches as attributes of the root, then "camera" elements and "node"
// elements with their "event" children, every value an attribute. Story
// documents are downloaded content: the reader takes any tree, reads a
// missing value as 0, "" or false and never looks past what is there.
class QXStoryFile {
public:
    // Appends the document's keyframes and nodes to the story's lists.
    static void read(QXXML* root, QXStory& story);
    // Writes the story into root: its attributes, then every keyframe, then
    // every node with its events.
    static void write(const QXStory& story, QXXML* root);
};
