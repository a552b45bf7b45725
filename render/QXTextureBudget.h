#pragma once

#include <cstdint>

#include "core/QXByteBudget.h"

// What the textures made from files hold decoded, as one total for the
// session: each texture is charged when the file's header has given its
// size, before anything decodes it, and gives its share back when it is
// deleted. Its device object comes and goes (idle release, device loss) and
// is made again from the file on the next draw, so the share stays for the
// texture's whole life.
class QXTextureBudget : public QXByteBudget {
public:
    using QXByteBudget::QXByteBudget;

    // A picture of width x height costs its 32-bit pixels twice: what the
    // device holds for it, and the copy on its way there (the decoded file
    // while it uploads, or the driver's own staging copy until the frame
    // that uploaded it is flushed). Measured: an 8,192 x 8,192 picture held
    // 256 MB once drawn and peaked at 525 MB.
    static uint64_t bytesFor(int width, int height);
};
