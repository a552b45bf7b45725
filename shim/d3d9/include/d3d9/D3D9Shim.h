// What this layer offers beyond the Direct3D 9 interface: diagnostics for
// tests, and the early link a renderer uses to warm its programs at load.
#pragma once

#include "d3d9/D3D9.h"

#include <string>
#include <vector>

// Textures, depth surfaces and buffers of the default pool the device still
// holds (its own back buffer excluded). Direct3D needs this at 0 before a
// reset; the layer only warns, so tests check it here.
UINT D3D9Shim_GetDefaultPoolCount(IDirect3DDevice9* device);

// A GL context is never lost: Reset only resizes the back buffer and its
// depth surface, and every object the device made stays as it is, contents
// and all. A caller that relies on this (as a 9Ex device allows) says so
// here, and Reset no longer warns about the objects it keeps.
void D3D9Shim_KeepObjectsOnReset(IDirect3DDevice9* device);

// Links the pair if needed and lists the uniforms the linked program really
// reads (samplers included, the layer's own left out). False when the pair
// does not link.
bool D3D9Shim_GetActiveUniforms(IDirect3DDevice9* device, IDirect3DVertexShader9* vertex, IDirect3DPixelShader9* pixel,
                                std::vector<std::string>* names);

// Links the pair now instead of at its first draw, so that a program warmed
// at load costs nothing in the frame that first draws with it. False when
// the pair does not link.
bool D3D9Shim_LinkProgram(IDirect3DDevice9* device, IDirect3DVertexShader9* vertex, IDirect3DPixelShader9* pixel);

// The same for the pair's alpha-test form: the pixel stage's variant that
// runs the alpha test is compiled and linked now rather than at the first
// draw with D3DRS_ALPHATESTENABLE on. False when it does not link.
bool D3D9Shim_LinkAlphaTestProgram(IDirect3DDevice9* device, IDirect3DVertexShader9* vertex,
                                   IDirect3DPixelShader9* pixel);

// Present hands the frame to the driver and returns while it is still being
// drawn; the frame reaches the window at the device's next use of it. A
// frame loop that is about to sleep calls this first, so the frame is on
// screen for the sleep rather than after it. Waits until the frame is drawn.
void D3D9Shim_ShowPresentedFrame(IDirect3DDevice9* device);
