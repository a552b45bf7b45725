// The window, stage and GL device a drawing benchmark starts from: the
// engine's modules, an 800 x 600 stage and no wait for vertical sync, so
// frame times are the engine's and not the display's.
#pragma once

#include <SDL.h>

#include <cstdio>

#include "app/EngineComposition.h"
#include "core/EngineModules.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenStage.h"
#include "tests/support/OffscreenWindow.h"

struct BenchStage {
    // Services a benchmark provides itself go into `modules` before open().
    BenchStage() { registerEngineModules(modules); }

    // False, with the reason on stderr, when no window opens. The stage and
    // the device live until the benchmark's process ends.
    bool open(const char* title, int width = 800, int height = 600)
    {
        if (!window.open(title, width, height)) {
            std::fprintf(stderr, "no window: %s\n", window.getError().c_str());
            return false;
        }
        stage = new OffscreenStage(window.getHandle());
        stage->useModules(modules);
        stage->setWidth(width);
        stage->setHeight(height);
        stage->init();
        context = new DirectX9Context();
        context->createDevice(stage);
        SDL_GL_SetSwapInterval(0);
        return true;
    }

    OffscreenWindow window;
    EngineModules modules;
    OffscreenStage* stage = nullptr;
    DirectX9Context* context = nullptr;
};
