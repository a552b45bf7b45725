#pragma once

#include <functional>
#include <string>

#include "render/QXShaderLibrary.h"
#include "render/shaders/ShaderComposer.h"

// One program under construction: its two stages and the names the blocks
// (VertexBlocks, PixelBlocks, FilterBlocks) agree on between them. Blocks are
// called in the order their lines must run; each declares what it reads.
//
// Vertex stage: `p` is the model-space position (vec4); a skinning block
// makes `bonepos` and names it the position the later blocks transform.
// Pixel stage: `uv` is the texture coordinate and `c` the colour being
// built, both declared by the family's first block; the light blocks build
// `L`, the fog blocks their factors `fogF` and `vfogF`.
class ProgramComposer {
public:
    enum Skinning {
        SKIN_NONE,
        // Four bones, each vertex position through each bone, weighted.
        SKIN_POSITION,
        // Four bones blended into one matrix (rows r0..r2), which also turns
        // normals; wherever normals are skinned.
        SKIN_MATRIX,
        // One bone whose first row is the third uv component (rows r0..r2).
        SKIN_ONE_BONE,
    };

    ShaderComposer vs;
    ShaderComposer ps;
    // What the vertex blocks transform: "p", or "bonepos" once skinned.
    std::string position = "p";
    // The pixel stage's texture coordinate before any uv animation: flow
    // masks, patch noise and light maps always read there.
    std::string rawUV = "vUV";
    // Where the flow overlay is read before `flowTime` moves it: the base uv,
    // or the second uv set of the two-uv variants.
    std::string flowUV = "vUV";
    Skinning skinning = SKIN_NONE;
    // The draw's colour reaches the pixel stage as the uniform itself where
    // it is the same for the whole draw (VertexBlocks::diffuse), else as the
    // interpolated vDiffuse.
    bool uniformTint = false;

    // Declares a value the vertex stage passes to the pixel stage.
    ProgramComposer& varying(const char* type, const char* name);
    // Names the texture sampler of register n ("texture3") and declares it
    // in the pixel stage.
    std::string sampler(int n);
    // Declares the draw's colour in the pixel stage, in the form
    // uniformTint says, and answers its name there. A uniform declared in
    // both stages is one value, the one set through the vertex stage, so
    // the draws set `acolor` there whichever stage reads it.
    std::string pixelTint();
    std::pair<std::string, std::string> texts() const { return {vs.text(), ps.text()}; }
};

// Builds a program's two stages; told whether to skin where a family has a
// skinned twin.
using ProgramRecipe = std::function<void(ProgramComposer&, bool skinned)>;

void putProgram(ProgramSources& sources, int id, const ProgramComposer& program);
// Puts the program at id and its bone-skinned twin at id + 1, the one
// convention every mesh family follows: the recipe runs once for each.
void putSkinnedPair(ProgramSources& sources, int id, const ProgramRecipe& recipe);
