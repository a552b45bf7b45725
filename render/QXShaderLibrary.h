#pragma once

#include <map>
#include <string>
#include <utility>

// The engine's shader programs as (vertex text, pixel text) pairs keyed by
// program id. Texts are GLSL bodies for the device layer (see d3d9/D3DX9.h):
// inputs POSITION0..6, uniforms named as the constant-id table names them,
// samplers texture0..texture6.
using ProgramSources = std::map<int, std::pair<std::string, std::string>>;

// Puts every program of the library into sources (insert or assign).
void fillProgramSources(ProgramSources& sources);

// The families below, numbered in the order fillProgramSources runs them.
// The texts of all of them take about a megabyte and a run draws with a few
// families only, so the cache fills a family when one of its ids is first
// asked for.
constexpr int kProgramFamilyCount = 9;
// The family whose filler puts the library id (variant bits ignored); -1
// for an id no family has room for.
int programFamilyOf(int id);
// Puts every program of one family into sources (insert or assign);
// nothing for a number outside 0..kProgramFamilyCount - 1.
void fillProgramFamily(ProgramSources& sources, int family);
// Fills the family of id into sources unless its bit in filled says it is
// there already, and sets that bit: what the cache calls before reading a
// library id's texts.
void fillProgramFamilyOf(ProgramSources& sources, int id, unsigned& filled);

// Bits a draw may add to a library id for a cheaper form of the same
// program, which draws the same pixels where its condition holds:
// PROGRAM_TWO_BONES skins with the first two bones only (every vertex of the
// mesh leaves the last two weights at zero); PROGRAM_OPAQUE_TEXTURE leaves
// the alpha test out (every texel of the base texture has full alpha).
enum ProgramVariant {
    PROGRAM_TWO_BONES = 1 << 16,
    PROGRAM_OPAQUE_TEXTURE = 1 << 17,
};
constexpr int kProgramVariantBits = PROGRAM_TWO_BONES | PROGRAM_OPAQUE_TEXTURE;

// The id a request for `id` compiles: its library id with only the variant
// bits whose block that program has (a bit that would change nothing is
// dropped, so no duplicate is compiled); -1 when the library id has no
// texts.
int canonicalProgramId(const ProgramSources& sources, int id);
// The texts of a canonical id: the library id's, with each variant's switch
// defined at the top of the stage it changes. False when there are none.
bool programVariantSources(const ProgramSources& sources, int id, std::pair<std::string, std::string>* out);

// The families, each filling its run of ids with programs composed from the
// shared blocks (shaders/VertexBlocks, PixelBlocks, SurfaceBlocks,
// FilterBlocks) through a ProgramComposer; a mesh family's skinned twin sits
// at id + 1 (putSkinnedPair).
void fillMeshPrograms(ProgramSources& sources);
void fillLitMeshPrograms(ProgramSources& sources);
void fillSimplePrograms(ProgramSources& sources);
void fillParticlePrograms(ProgramSources& sources);
void fillImagePrograms(ProgramSources& sources);
void fillSpecularPrograms(ProgramSources& sources);
void fillTerrainPrograms(ProgramSources& sources);
void fillWaterPrograms(ProgramSources& sources);
void fillFoliagePrograms(ProgramSources& sources);

// Family bases for draw code: a draw adds the digits of the features that
// are on (see each family's file).
enum ProgramFamily {
    PROGRAM_MESH = 0,
    PROGRAM_MESH_GRAY = 20,
    PROGRAM_MESH_FLOW = 30,
    PROGRAM_MESH_FLOW_UV = 40,
    PROGRAM_MESH_PATCH = 50,
    PROGRAM_MESH_LIT = 100,
    PROGRAM_MESH_LIT_GRAY = 120,
    PROGRAM_MESH_LIT_FLOW = 130,
    PROGRAM_MESH_LIT_FLOW_UV = 140,
    PROGRAM_MESH_LIT_PATCH = 150,
    PROGRAM_MESH_LIT_FOG = 200,
    PROGRAM_SIMPLE = 310,
    PROGRAM_MORPH = 330,
    PROGRAM_SIMPLE_PATCH = 340,
    PROGRAM_SIMPLE_SKIN = 360,
    PROGRAM_MESH_HEIGHT_FLOW = 400,
    PROGRAM_GLOW = 410,
    PROGRAM_LIGHT_PROJECT = 420,
    PROGRAM_EDGE = 430,
    PROGRAM_PARTICLE = 500,
    PROGRAM_LINE = 600,
    PROGRAM_RIBBON = 610,
    PROGRAM_IMAGE = 700,
    PROGRAM_MESH_SPECULAR = 800,
    PROGRAM_MESH_SPECULAR_FOG = 900,
    PROGRAM_TERRAIN = 1000,
    PROGRAM_TERRAIN_DEPTH = 1005,
    PROGRAM_TERRAIN_SHADE = 1100,
    PROGRAM_WATER = 1200,
    PROGRAM_FOLIAGE = 1300,
    PROGRAM_DEPTH = 1400,
    PROGRAM_DISTANCE = 1410,
    PROGRAM_MESH_SHADOWED = 1500,
    PROGRAM_MESH_SPECULAR_SHADOWED = 1600,
    PROGRAM_TERRAIN_SHADOWED = 1700,
    PROGRAM_TERRAIN_SHADE_SHADOWED = 1800,
};
