#pragma once

#include <cstddef>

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

    // Where the layers keep the unit, so that a cleared cell lets go of it
    // without a search: its place among the units its layer made, and the
    // load stack it was last put on with its place there (compared only,
    // never followed; each use checks the entry still names this unit).
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    std::size_t ownedSlot = kNoSlot;
    const void* stackLayer = nullptr;
    std::size_t stackSlot = kNoSlot;
};
