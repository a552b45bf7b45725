#pragma once

#include <vector>

#include "render/QXRichTextLink.h"

struct QXInsets;

// A widget whose title text is rich text with links: its title field
// rasterises with mark-up for it and rebuilds its link list.
class QXRichTextOwner {
public:
    virtual ~QXRichTextOwner() = default;
    // Emptied and refilled by each rasterisation. The owner frees the text
    // fields of the records it drops (hover-coloured runs get one each).
    virtual std::vector<QXRichTextLink>& richTextLinks() = 0;
    // Called just before a rasterisation empties and refills the list: the
    // records' text fields are freed here, and anything pointing into the
    // list lets go.
    virtual void richTextWillRefill() {}
    // Handed to each link text field as its insets (shared, not owned).
    virtual QXInsets* richTextTitleArea() = 0;
};
