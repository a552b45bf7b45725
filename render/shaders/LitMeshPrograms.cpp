// Lit models with their light source and environment (200-239) and the same
// receiving the shadow map (1500-1539).
#include "render/QXShaderLibrary.h"
#include "render/shaders/MeshStages.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/SurfaceBlocks.h"

namespace {

// Names the source only; the program ids do not follow this order.
enum LightSource { LIGHT_DIRECTIONAL, LIGHT_VERTEX_COLOUR, LIGHT_MAP };

// Builds both stages of one program. The vertex stage must output exactly what the later pixel
// blocks read, so a new block that needs another input also needs its switch set here.
void litProgram(ProgramComposer& program, bool skinned, LightSource light, int environment, bool shadowed)
{
    MeshVertexStage stage;
    stage.skinned = skinned;
    // A light map needs no normal.
    stage.normal = light != LIGHT_MAP;
    stage.worldPosition = environment != 0;
    stage.shadowPosition = shadowed;
    if (light == LIGHT_VERTEX_COLOUR) {
        // Vertex colour and light map coordinates share input 3 with different types, so a mesh's
        // vertex declaration has to match the light source of its program.
        stage.extraInput = 3;
        stage.extraType = "vec4";
        stage.extraName = "vColor";
    } else if (light == LIGHT_MAP) {
        stage.extraInput = 3;
        stage.extraType = "vec2";
        stage.extraName = "vLightUV";
    }
    meshVertexStage(program, stage);

    PixelBlocks::start(program, "vec2", "vUV");
    PixelBlocks::base(program);
    PixelBlocks::alphaTest(program);
    PixelBlocks::diffuse(program);
    if (light == LIGHT_MAP)
        SurfaceBlocks::lightMapLight(program, 1);
    else
        PixelBlocks::directionalLight(program);
    // This follows the directional light instead of replacing it, which is why vertex-coloured
    // meshes still need normals.
    if (light == LIGHT_VERTEX_COLOUR)
        SurfaceBlocks::vertexColourLight(program);
    environmentFactors(program, environment);
    PixelBlocks::applyLight(program);
    if (shadowed)
        PixelBlocks::shadowReceiving(program, 5);
    // Applied after light and shadow, so the environment works on the already shaded colour.
    environmentApply(program, environment);
    PixelBlocks::additiveColour(program);
    PixelBlocks::finish(program);
}

void putLit(ProgramSources& sources, int id, LightSource light, int environment, bool shadowed)
{
    // The pair takes id and id + 1 for the skinned variant, so ids passed in here must be even.
    putSkinnedPair(sources, id, [light, environment, shadowed](ProgramComposer& program, bool skinned) {
        litProgram(program, skinned, light, environment, shadowed);
    });
}

// The rows of ten: each light source with the five environments of the
// units digit (units / 2).
void putEnvironmentRows(ProgramSources& sources, int first, bool shadowed)
{
    const LightSource rows[3] = {LIGHT_DIRECTIONAL, LIGHT_VERTEX_COLOUR, LIGHT_MAP};
    // For first = 210, row 1 and digit 2 give 224, vertex colour with meshEnvironment(2), and 225
    // is its skinned twin.
    for (int row = 0; row < 3; ++row)
        for (int digit = 0; digit < 5; ++digit)
            putLit(sources, first + row * 10 + digit * 2, rows[row], meshEnvironment(digit), shadowed);
}

}  // namespace

void fillLitMeshPrograms(ProgramSources& sources)
{
    // Directional light with neither environment nor shadow is absent here; the plain lit meshes
    // provide it at 100.
    putLit(sources, 200, LIGHT_MAP, 0, false);
    putLit(sources, 202, LIGHT_VERTEX_COLOUR, 0, false);
    putEnvironmentRows(sources, 210, false);

    // These three do not mirror 200 and 202: the light map is 200 there but 1502 here. Only the
    // environment rows keep a constant distance of 1300.
    putLit(sources, 1500, LIGHT_DIRECTIONAL, 0, true);
    putLit(sources, 1502, LIGHT_MAP, 0, true);
    putLit(sources, 1504, LIGHT_VERTEX_COLOUR, 0, true);
    putEnvironmentRows(sources, 1510, true);
}
