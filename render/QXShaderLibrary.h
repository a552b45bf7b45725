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

// The families, each filling its run of ids with programs composed from the
// shared blocks (shaders/VertexBlocks, PixelBlocks, FilterBlocks) through a
// ProgramComposer; a mesh family's skinned twin sits at id + 1
// (putSkinnedPair).
void fillImagePrograms(ProgramSources& sources);
void fillSimplePrograms(ProgramSources& sources);

// Family bases for draw code.
enum ProgramFamily {
    PROGRAM_SIMPLE = 310,
    PROGRAM_IMAGE = 700,
};
