#pragma once

#include <memory>

class QXTexture;

// Keeps the source of a texture (file bytes, pixels) alive for as long as the
// texture object may upload from it again. A texture's device object can be
// released when idle or on device loss while holders that never counted it
// still draw it; the next draw uploads again from the source, which must not
// have been freed meanwhile.
class QXTextureSources {
public:
    static void keep(QXTexture* texture, std::shared_ptr<const void> source);
    // Drops what is kept for the texture; call only when it is being deleted.
    static void forget(QXTexture* texture);
    static bool isKept(const QXTexture* texture);
    static int size();
    static void clear();
};
