#pragma once

#include "core/QXVector3.h"

class QXXML;

// What the emitter kinds share: their draws and the keys of their shapes.
namespace emittershapes {

// 2 x (rand mod 32768) / 32768 - 1: always draws.
float uniformSigned();
// position + p.
QXVector3 place(const QXVector3& position, const QXVector3& p);
// From the vertical axis through position out to the particle, or the
// tangent of that circle (clockwise seen from +z).
QXVector3 axisNormal(const QXVector3& position, const QXVector3& p);
QXVector3 axisTangent(const QXVector3& position, const QXVector3& p);
// The point of the elliptic disc and height used by the cylinder and the
// ellipsoids: u first, then v within what remains.
void discPoint(float& u, float& v);

void writeFlag(QXXML* node, const char* name, bool value);
bool readFlag(QXXML* node, const char* name);

}  // namespace emittershapes
