// What this layer offers beyond the DirectSound 8 interface, for tests and
// benchmarks only.
#pragma once

#include "dsound/DSound.h"

// A device without an output: nothing plays until DSoundShim_Render pulls
// the mix, so tests and benchmarks see exactly what a period of output holds.
HRESULT DSoundShim_CreateOffline(IDirectSound8** sound);

// Mixes `frames` frames of the device's output format (interleaved 16-bit)
// into out, advancing every playing buffer as the output thread would.
// DSERR_INVALIDCALL on a device that has an output of its own.
HRESULT DSoundShim_Render(IDirectSound8* sound, short* out, DWORD frames);
