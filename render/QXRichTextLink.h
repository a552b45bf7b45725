#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/QXTextFormat.h"

class QXObject;

// A link's source text, held once for all the segments of the link: mark-up
// inside a long link cuts it into as many segments as it has codes, and a
// copy each would cost the codes times the source.
class QXLinkSource {
public:
    QXLinkSource() = default;
    explicit QXLinkSource(std::string text) : mText(std::make_shared<const std::string>(std::move(text))) {}

    const std::string& str() const { return mText ? *mText : emptyText(); }
    operator const std::string&() const { return str(); }
    std::size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    // Whether two segments hold one source, not two equal copies.
    bool sharedWith(const QXLinkSource& other) const { return mText && mText == other.mText; }

    friend bool operator==(const QXLinkSource& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const QXLinkSource& a, const char* b) { return b && a.str() == b; }
    friend bool operator!=(const QXLinkSource& a, const std::string& b) { return !(a == b); }

private:
    static const std::string& emptyText()
    {
        static const std::string none;
        return none;
    }
    std::shared_ptr<const std::string> mText;
};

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
    QXLinkSource source;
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
