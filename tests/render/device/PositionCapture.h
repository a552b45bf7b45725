// The vertex positions a draw really produces on the device, captured with
// GL's transform feedback. A binary that builds PositionCapture.cpp stands
// in front of GL's program link and indexed draws: every program it links
// records its gl_Position, and the first indexed draw made after arm() is
// captured vertex by vertex.
#pragma once

#include <vector>

namespace PositionCapture {

void arm();
void disarm();
// True until an armed draw reached GL.
bool armed();
// Triangles the captured draw wrote.
unsigned primitives();
// x, y, z, w of each vertex of each triangle, in draw order.
const std::vector<float>& positions();
// Components of the captured positions that are NaN or infinite.
int nonFinite();

}  // namespace PositionCapture
