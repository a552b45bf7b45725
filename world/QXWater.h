#pragma once

#include <vector>

#include "world/QXShapeImage.h"

class QXTerrain;

// A water surface over parts of a terrain chunk: flat quads at one height
// whose corner opacity is the depth of the water over the drawn ground, so
// it fades at the shore.
class QXWater : public QXShapeImage {
    QX_DECLARE_TYPE(QXWater)
public:
    struct Cell {
        int column;
        int row;
    };
    // Depth at which a corner is as opaque as water gets, and that opacity.
    static constexpr float kDepthScale = 100.0f;
    static constexpr float kMaxFactor = 0.8f;

    QXWater() = default;

    // (height - ground) / 100, clamped to 0..0.8.
    static float depthFactor(float height, float ground);

    void drawWater(const QXVector3& a, const QXVector3& b, const QXVector3& c, const QXVector3& d,
                   const float values[4], const float uvs[8]);
    // Adds the quad of one stored cell of chunk k ((-1, any) or (any, -1):
    // the whole chunk) with its depth factors from the terrain's drawn
    // heights.
    void addCell(QXTerrain* terrain, int k, int column, int row);
    // Only leaves the parent: the terrain's list owns the shape, and one
    // disposed with its layer keeps its texture and buffers, to be shown
    // again when a scene places the terrain once more. No event is sent.
    void dispose() override;
    void render(QXRenderStateStack* stack) override;
    // Takes back the last quad drawn.
    void dropLastQuad();

    int mChunkIndex = -1;
    std::vector<Cell> mCells;
    float mHeight = 0.0f;
};
