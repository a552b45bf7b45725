#pragma once

#include <functional>
#include <string>

#include "core/QXPoint.h"

class QXTerrain;

// Brushes that paint a terrain at a terrain-local point: each visits the
// grid vertices inside the brush circle with a weight that falls off
// linearly to the edge, then refreshes the chunks it may have touched. A
// null terrain or point does nothing.
class QXTerrainEditor {
public:
    // (grid index, weight) of every visited vertex.
    using Visit = std::function<void(std::size_t, float)>;

    static void increaseHeightVals(QXTerrain* terrain, const QXPoint* point, float radius, float strength);
    static void increaseLevelling(QXTerrain* terrain, const QXPoint* point, float radius, float strength,
                                  bool fromCentre = false);
    static void increaseColorVal(QXTerrain* terrain, const QXPoint* point, float radius, float strength, int colour);
    static void increaseShadowAlphaData(QXTerrain* terrain, const QXPoint* point, float radius, float strength);
    static void increaseBlendAlphaData(QXTerrain* terrain, const QXPoint* point, float radius, float strength,
                                       const std::string& texture);
    static void eraseBlendAlphaData(QXTerrain* terrain, int chunkIndex, int layer);
    static void increaseWater(QXTerrain* terrain, const QXPoint* point, float radius, float height, int colour,
                              const std::string& texture = "", bool erase = false);
    static void increaseFlower(QXTerrain* terrain, const QXPoint* point, float radius, float size, int colour,
                               const std::string& texture = "", bool erase = false);

    // The brush walk; textures selects the texture refresh of the chunks.
    static void walkBrush(QXTerrain* terrain, const QXPoint& point, float radius, float strength, bool textures,
                          const Visit& visit);
    // Shadow alpha never goes below this.
    static constexpr int kMinShadow = 100;
    // Flowers planted or removed per second while a brush is held.
    static constexpr float kFlowersPerSecond = 10.0f;
};
