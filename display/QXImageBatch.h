#pragma once

#include <vector>

#include "core/QXMatrix3D.h"
#include "core/QXRectangle.h"

class QXRenderStateStack;
class QXTexture;

// Collects consecutive plain images that share a texture, a blend kind and a
// clip into one draw: their quads are placed on the CPU and drawn together
// with the vertex-coloured textured program. On by default: every other draw
// must flush it first and so must the end of a pass (the 2D path flushes
// before its own other draws, the stage at the end of its tree and render
// textures around their passes); a new kind of draw reaching the device
// between images must call flush before it draws.
class QXImageBatch {
public:
    static void setEnabled(bool on);
    static bool isEnabled() { return sEnabled; }

    // Queues one quad: the unit square through m (affine), tinted by colour
    // with alpha, uv mirrored by the flips. False when m is not affine, so
    // the caller draws the image alone.
    static bool add(QXTexture* texture, int blendKind, const QXRenderStateStack* stack, const QXMatrix3D& m,
                    const float colour[4], bool flipX, bool flipY);
    // Draws what is queued under the clip it was queued with; the device's
    // scissor is then the one of restore's current entry (none without it).
    static void flush(const QXRenderStateStack* restore = nullptr);
    static int queuedQuads() { return static_cast<int>(sVertices.size() / kFloatsPerQuad); }

private:
    static constexpr int kFloatsPerQuad = 36;

    static bool sEnabled;
    static std::vector<float> sVertices;
    static QXTexture* sTexture;
    static int sBlendKind;
    static bool sClipEmpty;
    static QXRectangle sClip;
};
