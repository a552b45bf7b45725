/*
 * Copies six rate bounds between a key record and its XML node, and blends two such records. The
 * templates fit a Key type that has the six rate fields under these names.
 */
#pragma once

#include "core/QXXML.h"

// The rotator and scaler keys (and their faders) hold the same six bounds
// under the same file names; one place writes, reads and blends them.
namespace ParticleRateKeys {

template <typename Key>
void write(QXXML* node, const Key& k)
{
    node->writeNumber("rate_x_min", k.rate_x_min);
    node->writeNumber("rate_y_min", k.rate_y_min);
    node->writeNumber("rate_z_min", k.rate_z_min);
    node->writeNumber("rate_x_max", k.rate_x_max);
    node->writeNumber("rate_y_max", k.rate_y_max);
    node->writeNumber("rate_z_max", k.rate_z_max);
}

// The record comes from new and passes to the caller, who must delete it or hand it on. Each bound
// is overwritten by what readNumber returns, so the Key's own defaults do not survive.
template <typename Key>
Key* read(QXXML* node)
{
    auto* k = new Key();
    k->rate_x_min = node->readNumber("rate_x_min");
    k->rate_y_min = node->readNumber("rate_y_min");
    k->rate_z_min = node->readNumber("rate_z_min");
    k->rate_x_max = node->readNumber("rate_x_max");
    k->rate_y_max = node->readNumber("rate_y_max");
    k->rate_z_max = node->readNumber("rate_z_max");
    return k;
}

// Writes only the six bounds; whatever else out holds is left alone. The result is the address of
// out, not a new record. Bounds 2 and 6 with f = 0.25 give 3, and f is not clamped.
template <typename Key>
Key* lerp(float f, const Key& a, const Key& b, Key& out)
{
    out.rate_x_min = a.rate_x_min + (b.rate_x_min - a.rate_x_min) * f;
    out.rate_y_min = a.rate_y_min + (b.rate_y_min - a.rate_y_min) * f;
    out.rate_z_min = a.rate_z_min + (b.rate_z_min - a.rate_z_min) * f;
    out.rate_x_max = a.rate_x_max + (b.rate_x_max - a.rate_x_max) * f;
    out.rate_y_max = a.rate_y_max + (b.rate_y_max - a.rate_y_max) * f;
    out.rate_z_max = a.rate_z_max + (b.rate_z_max - a.rate_z_max) * f;
    return &out;
}

}  // namespace ParticleRateKeys
