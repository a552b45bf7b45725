#pragma once

#include <vector>

class QXRenderStateStack;
class QXTerrainChunk;
class QXWater;
struct QXBoundBox;
struct QXMatrix3D;

// How terrain chunks and waters pick their programs and draw through the
// device: frustum test, the fog, camera-lamp and volume-fog switches from
// the world bound box, the program table, uniforms, textures and one
// indexed draw of the triangles in use.
namespace QXTerrainDraw {

struct Switches {
    bool lamp = false;
    bool fog = false;
    bool heightFog = false;
};

// The three switches for a world bound box (all off unless the renderer's
// fog-and-lamp switch is set).
Switches switchesFor(const QXBoundBox& box);
// Every set of switches some camera can give the box under the renderer's
// present settings, for warming programs before the camera is known.
std::vector<Switches> switchChoices(const QXBoundBox& box);

// Chunk program: layers n (alpha map included, 1 to 5).
int chunkProgram(int layers, const Switches& s, bool shadowMap);
// Water program.
int waterProgram(const Switches& s, bool normalSpecular, bool reflectionMap);
// Whether a water program samples the reflection map (stage 4).
bool waterSamplesReflection(int program);

// Camera lamp and fog uniforms of a draw with these switches.
void environmentUniforms(const Switches& s, bool cameraAlways);
// Shadow matrix, parameters and the map's texture at sampler.
void shadowUniforms(const QXMatrix3D& state, int sampler);

// The programs renderChunk and renderWater can pick for the object under
// the renderer's present settings, from any camera; none for a chunk they
// would not draw (no layers to blend). A water's texture may still be on its
// way: it is not asked for.
std::vector<int> chunkProgramChoices(QXTerrainChunk* chunk);
std::vector<int> waterProgramChoices(QXWater* water);

void renderChunk(QXTerrainChunk* chunk, QXRenderStateStack* stack);
void renderWater(QXWater* water, QXRenderStateStack* stack);

}  // namespace QXTerrainDraw
