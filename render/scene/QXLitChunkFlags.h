#pragma once

#include <vector>

#include "core/QXVector3.h"

// What the lit pass knows about one render chunk before it draws it, and the
// program and vertex declaration those facts select. The entity draw fills it
// from the entity, its parent particle system and the render chunk; the
// choice itself depends on nothing else, so every combination can be checked
// against the shader library.
struct QXLitChunkFlags {
    bool effect = false;       // chunk kind 2 or 3
    bool psMultiply = false;   // the parent particle system multiplies
    bool uv = false;           // a UV transform or UV track applies
    bool edge = false;         // outlined and the outline pass is on
    bool lighting = false;     // the entity is lit
    bool nspec = false;        // normal and specular mapping
    bool skinned = false;      // a skin array was prepared this frame
    bool lightMap = false;     // light-mapped chunk
    bool lampColours = false;  // per-vertex lamp colours
    bool lamp = false;
    bool fog = false;
    bool vfog = false;
    bool placeholder = false;  // loading placeholder of an avatar
    bool shadowed = false;     // receives the shadow map
    bool patch = false;
    bool gray = false;
    bool flow = false;
    bool flowCylinder = false;
    // Every vertex of the chunk leaves the last two bone weights at zero.
    bool twoBones = false;
    // Every texel of the texture drawn has full alpha.
    bool opaqueTexture = false;

    // Sets lamp, fog and vfog for a bound sphere (centre c, radius r) from the
    // global lamp, fog and vertical-fog settings and the scene camera. All
    // three stay off unless gate (outside the UI pass, the entity accepts
    // them and they are switched on).
    void setFogLamp(bool gate, const QXVector3& c, float r, const QXVector3& cameraEye, const QXVector3& cameraCenter);
    // These flags with every lamp, fog and vfog that setFogLamp can give the
    // same sphere from some camera: lamp and fog either way wherever the
    // settings let them on, vfog as the sphere's height decides (it does not
    // follow the camera). A loader warms their programs before the camera
    // is known.
    std::vector<QXLitChunkFlags> fogLampChoices(bool gate, const QXVector3& c, float r) const;

    // -1 without lamp, fog or vertical fog; else 0 lamp alone, 2 fog, 4 fog
    // and lamp, 6 vertical fog, 8 vertical fog and lamp (vertical fog takes
    // the place of fog when both hold).
    int fogVariant() const;
    // The library id, with the variant bits (ProgramVariant) the chunk
    // allows: two bones for a skinned chunk of two weights, no alpha test
    // over an opaque texture (never for effect chunks, whose programs have
    // none).
    int programId() const;
    // Drawn without blending where it would change nothing: an opaque
    // texture at full alpha, in a program whose alpha is the texel's times
    // the draw's (every non-effect program of this pass).
    bool blendsNothing(float alpha) const { return opaqueTexture && !effect && alpha == 1.0f; }
    int declarationKind() const;

private:
    // The id before the variant bits.
    int libraryId() const;
};
