#pragma once

// A sprite-sheet cell selector: the texture is a grid of cols x rows equal
// cells and the cell (col, row) is drawn, counted from the top left.
struct QXClipGrid {
    float cols = 0.0f;
    float rows = 0.0f;
    float col = 0.0f;
    float row = 0.0f;
};
