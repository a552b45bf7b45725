#pragma once

#include <cstdint>
#include <vector>

class QXBitmapData;
class QXLamp;
class QXSceneObj;
class QXShape;
class QXTerrain;

// Bakes lamp light into colour data: the terrain's per-vertex lamp light,
// its lamp-light cells and the vertex colours of waters and flowers. Lamp
// positions are world positions; terrain-local points are moved by the
// terrain's origin first.
namespace QXLampBake {

// Every grid vertex: (0, 0, 0, 1) plus the light of every lamp; then every
// built chunk takes the new values.
void bakeTerrainVertices(QXTerrain* terrain, const std::vector<QXLamp*>& lamps);
// One scene object's part of the light bake: the lamps reaching its entity
// are baked into its render chunks once its mesh is read (see
// QXSceneObj::bake).
void bakeSceneObj(QXSceneObj* record, const std::vector<QXLamp*>& lamps);
// Floats 3 to 5 of every vertex of a water or flower shape of terrain.
void bakeShapeVertices(QXTerrain* terrain, QXShape* shape, const std::vector<QXLamp*>& lamps);
// The lamp-light cells over chunk k (cells of cellSize units, sceneWidth
// wide); sizes the cell list first when it is empty.
void bakeLampCells(QXTerrain* terrain, int k, const std::vector<QXLamp*>& lamps, int sceneWidth, int sceneHeight,
                   int cellSize);
// The terrain vertices and lamp cells the lamps' ranges take in, summed over
// the lamps: what bakeTerrainVertices and the cell bakes of every chunk visit.
int64_t lampVisits(const QXTerrain* terrain, const std::vector<QXLamp*>& lamps, int sceneWidth, int sceneHeight,
                   int cellSize);
// The terrain's shadow alpha from a top-down rendering of shadows; false
// when the image has no pixels.
bool genTerrainShadow(QXTerrain* terrain, const QXBitmapData& image);

}  // namespace QXLampBake
