#pragma once

#include "display/QXImageAnim.h"

// The picture of one map cell, still or animated.
class QXMapUnit : public QXImageAnim {
    QX_DECLARE_TYPE(QXMapUnit)
public:
    QXMapUnit() = default;

    // Draws nothing while the renderer draws masks; else as an image.
    void render(QXRenderStateStack* stack) override;

    // The next rebuild of its layer drops the picture and requests it again.
    void reloadTex() { reload = true; }
    int getMapCol() const { return mapCol; }
    void setMapCol(int col) { mapCol = col; }
    int getMapRow() const { return mapRow; }
    void setMapRow(int row) { mapRow = row; }

    bool reload = false;
    int mapCol = -1;
    int mapRow = -1;
    int frameRateValue = 0;
};
