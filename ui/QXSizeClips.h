#pragma once

#include "display/QXClipGrid.h"

// A skin's cell grid: columns, rows and the cell (column, row) drawn. The
// column steps with a component's frame animation, the row follows its
// state.
using QXSizeClips = QXClipGrid;
