/*
 * Thin adapters between script calls and the terrain code: each function hands its arguments to
 * one engine method and keeps no state of its own. The brushes go to static QXTerrainEditor
 * methods that take the terrain as their first argument, so a script reaches them without an
 * editor object. Neither the terrain nor the centre is checked here; a null goes on as it is.
 */
#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "core/QXColor.h"
#include "core/QXPoint.h"
#include "core/QXVector3.h"
#include "world/QXLamp.h"
#include "world/QXSceneObj.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainEditor.h"

// Members of the terrain and scene record classes written by hand, named as
// the script sees them.
namespace terrainapi {

// nil outside the file list.
inline const char* getTextureFile(QXTerrainChunk* self, int i)
{
    // The characters belong to the engine's string, so the returned pointer holds only while that
    // string lives unchanged.
    const std::string* file = self->getTextureFile(i);
    return file ? file->c_str() : nullptr;
}

inline void releaseTerrain(std::string& url)
{
    QXTerrain::releaseTerrain(url);
}

inline void increaseWater(QXTerrain* terrain, const QXPoint* centre, float, float level, int colour,
                          std::string texture, bool erase)
{
    // The third argument is unnamed because it is dropped: whatever number the script passes
    // there, say 5, the editor gets 0.0f. It stays in the signature so that level, colour, texture
    // and erase keep their places in the script's call.
    QXTerrainEditor::increaseWater(terrain, centre, 0.0f, level, colour, texture, erase);
}

inline void increaseFlower(QXTerrain* terrain, const QXPoint* centre, float radius, float size, int colour,
                           std::string texture, bool erase)
{
    QXTerrainEditor::increaseFlower(terrain, centre, radius, size, colour, texture, erase);
}

inline void increaseColorVal(QXTerrain* terrain, const QXPoint* centre, float radius, float strength, int colour)
{
    QXTerrainEditor::increaseColorVal(terrain, centre, radius, strength, colour);
}

inline void increaseShadowAlphaData(QXTerrain* terrain, const QXPoint* centre, float radius, float strength)
{
    QXTerrainEditor::increaseShadowAlphaData(terrain, centre, radius, strength);
}

inline void eraseBlendAlphaData(QXTerrain* terrain, int chunk, int layer)
{
    QXTerrainEditor::eraseBlendAlphaData(terrain, chunk, layer);
}

// The texture comes back as the result (without one the brush paints
// nothing).
inline std::string increaseBlendAlphaData(QXTerrain* terrain, const QXPoint* centre, float radius, float strength,
                                          std::string texture)
{
    QXTerrainEditor::increaseBlendAlphaData(terrain, centre, radius, strength, texture);
    return texture;
}

inline void increaseHeightVals(QXTerrain* terrain, const QXPoint* centre, float radius, float strength)
{
    QXTerrainEditor::increaseHeightVals(terrain, centre, radius, strength);
}

inline void increaseLevelling(QXTerrain* terrain, const QXPoint* centre, float radius, float level, bool fromCentre)
{
    QXTerrainEditor::increaseLevelling(terrain, centre, radius, level, fromCentre);
}

}  // namespace terrainapi
