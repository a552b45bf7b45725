/*
 * Composes the vertex stage shared by the mesh families and turns an environment digit into ENV_
 * bits. The same bits must go to environmentFactors and later to environmentApply, because the
 * second call's lines read the factors the first one wrote.
 */
#include "render/shaders/MeshStages.h"

#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/VertexBlocks.h"

void meshVertexStage(ProgramComposer& program, const MeshVertexStage& stage)
{
    VertexBlocks::modelPosition(program);
    // Skinning comes before the transform because it renames the position that the transform
    // reads.
    if (stage.skinned)
        VertexBlocks::skinFourBones(program, stage.normal || stage.tangent);
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, -1, false);
    VertexBlocks::passUV(program, stage.uvType);
    if (stage.normal)
        VertexBlocks::worldNormal(program, 2);
    if (stage.tangent)
        VertexBlocks::worldTangent(program, 3);
    if (stage.worldPosition)
        VertexBlocks::worldPosition(program);
    if (stage.shadowPosition)
        VertexBlocks::shadowPosition(program);
    if (stage.clipCopy)
        VertexBlocks::clipCopy(program);
    if (stage.extraInput >= 0)
        VertexBlocks::passInput(program, stage.extraInput, stage.extraType, stage.extraName);
}

int environmentRow(int row)
{
    static const int kRows[6] = {
        0, ENV_LAMP, ENV_FOG, ENV_LAMP | ENV_FOG, ENV_FOG | ENV_VFOG, ENV_LAMP | ENV_FOG | ENV_VFOG};
    // No range check: row must be 0 to 5.
    return kRows[row];
}

int meshEnvironment(int digit)
{
    // Digit 2 reads row 3, lamp and distance fog; digit 4 reads the last row.
    return environmentRow(digit + 1);
}

void environmentFactors(ProgramComposer& program, int environment)
{
    if (environment & ENV_LAMP)
        PixelBlocks::lamp(program);
    if (environment & ENV_FOG)
        PixelBlocks::fogFactor(program);
    if (environment & ENV_VFOG)
        PixelBlocks::verticalFogFactor(program);
}

void environmentApply(ProgramComposer& program, int environment)
{
    // Vertical fog is blended second, so it covers the distance fog.
    if (environment & ENV_FOG)
        PixelBlocks::applyFog(program);
    if (environment & ENV_VFOG)
        PixelBlocks::applyVerticalFog(program);
}
