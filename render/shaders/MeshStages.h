#pragma once

class ProgramComposer;

// What the model families share: the vertex stage of a mesh and the
// environment (point lamp, distance fog, vertical fog) their digits select.

// The vertex stage of a model drawn through its world: position (skinned by
// four bones when asked, in the matrix form wherever normals or tangents are
// turned), the draw's colour, the uv of P1, and what the pixel stage reads.
struct MeshVertexStage {
    bool skinned = false;
    // "vec4" where a second uv set rides in zw.
    const char* uvType = "vec2";
    // The world normal of P2, and the world tangent of P3.
    bool normal = false;
    bool tangent = false;
    bool worldPosition = false;
    bool shadowPosition = false;
    bool clipCopy = false;
    // An input handed on as it stands (a vertex colour as vColor, a
    // light-map uv as vLightUV); none when below 0.
    int extraInput = -1;
    const char* extraType = nullptr;
    const char* extraName = nullptr;
};

void meshVertexStage(ProgramComposer& program, const MeshVertexStage& stage);

// The environment as bits.
enum Environment { ENV_LAMP = 1, ENV_FOG = 2, ENV_VFOG = 4 };

// The environment row of the terrain and water families (tens digit 0 to 5:
// none, lamp, fog, lamp and fog, fog and vertical fog, all three), which the
// mesh families' digit (units / 2, 0 to 4) counts from lamp on.
int environmentRow(int row);
int meshEnvironment(int digit);

// The lamp's light and the fog factors, before the light is applied.
void environmentFactors(ProgramComposer& program, int environment);
// The fogs applied, after the light (and any shadow).
void environmentApply(ProgramComposer& program, int environment);
