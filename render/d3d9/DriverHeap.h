#pragma once

// Keeps the memory the GL driver frees each frame in the process: see
// DriverHeap.cpp. Called where the device is made; safe to call again.
void keepDriverHeap();
