#pragma once

#include <cstddef>
#include <cstdint>

#include "world/QXAStar.h"
#include "world/QXMap.h"
#include "world/QXScene.h"
#include "world/QXShape.h"
#include "world/QXTerrain.h"

// The native bytes a world value holds for itself, which its userdata does
// not show: what the collector frees with it when a script drops it. Only
// what the value owns counts (what it holds as its holder); a terrain from
// the cache or a map from the asset queue goes on without it.
class WorldHeldBytes {
public:
    // The cells of a path-finding grid as allocated (a search's neighbour
    // lists come and go with searches and are left out).
    static std::size_t ofGrid(const QXAStar* grid) { return grid ? grid->tiles.capacity() * sizeof(QXAStarTile) : 0; }

    static std::size_t ofMap(const QXMap& map) { return ofGrid(map.aStar.get()); }

    // The vertex and index arrays as allocated; the device buffers made
    // from them on the first draw are as large again.
    static std::size_t ofShape(const QXShape& shape)
    {
        return shape.getVertices().capacity() * sizeof(float) + shape.getIndices().capacity() * sizeof(uint16_t);
    }

    static std::size_t ofScene(const QXScene& scene)
    {
        std::size_t bytes = 0;
        if (const QXTerrain* terrain = scene.getTerrain(); terrain && terrain->holder() == &scene) {
            const int64_t grids = QXTerrain::bytesFor(terrain->getCol(), terrain->getRow(), terrain->getTile());
            bytes += static_cast<std::size_t>(grids > 0 ? grids : 0) +
                     static_cast<std::size_t>(terrain->mLampCells.heldBytes());
        }
        if (const QXMap* map = scene.getMap(); map && map->holder() == &scene)
            bytes += ofMap(*map);
        return bytes;
    }
};
