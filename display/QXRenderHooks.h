#pragma once

// Connects the display list's drawing to the services below it, once the
// device, the stage, the step loader and the asset queue exist: the GPU
// manager follows the device's losses and does its uploads in the step
// loader's budget, the asset queue builds textures through the device (each
// keeping its file bytes alive for re-uploads), and the fog colour reaches
// the stage's clear colour. Hooks already set by someone else are kept.
class QXRenderHooks {
public:
    static void install();
};
