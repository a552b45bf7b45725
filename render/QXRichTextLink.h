#pragma once

#include <cstdint>
#include <string>

#include "render/QXTextFormat.h"

class QXObject;

// One segment of a link in rich text, in raster pixels. A link cut by
// mark-up inside it has a segment per piece, all with its index.
struct QXRichTextLink {
    int index = 0;
    float x = 0.0f;
    float y = 0.0f;
    // Set when the segment ends.
    float width = 0.0f;
    float height = 0.0f;
    std::uint8_t flag = 0;
    // A segment after the link's first: its y is already two pixels above
    // the first segment's rule (where a run's glyph cell begins).
    bool continuation = false;
    std::string source;
    // -1 for the first segment of a link without a hover colour; else the
    // colour of the segment's text.
    int normalColor = -1;
    // 0xRRGGBB of a link that has one, else -1.
    int hoverColor = -1;
    // A segment of a hover-coloured link is not drawn into the raster: its
    // text and format are handed over instead, for a text field of its own
    // placed at (x, y) that the owner can recolour.
    bool hasRun = false;
    std::string runText;
    QXTextFormat runFormat;
    // That text field, made by the owner of the link list, which frees it.
    QXObject* textField = nullptr;
};
