/*
 * Gathers the script bindings of eight areas, with the core module, into the module set
 * testModules() hands out, so a test can build a script state holding them all.
 */
#pragma once

#include "bindings/core/CoreBindings.h"
#include "bindings/display/DisplayBindings.h"
#include "bindings/model/ModelBindings.h"
#include "bindings/particles/ParticlesBindings.h"
#include "bindings/platform/PlatformBindings.h"
#include "bindings/render/RenderBindings.h"
#include "bindings/ui/UIBindings.h"
#include "bindings/world/WorldBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "tests/support/TestModules.h"

// The test process's modules with every area's script classes registered,
// as the application's composition root registers them.
inline const EngineModules& allScriptModules()
{
    // Bound by reference, so the registrations land in the very object testModules() returns, and
    // they run again on each call.
    EngineModules& modules = testModules();
    registerCoreModule(modules);
    registerCoreBindings(modules);
    registerRenderBindings(modules);
    registerDisplayBindings(modules);
    registerPlatformBindings(modules);
    registerModelBindings(modules);
    registerParticlesBindings(modules);
    registerWorldBindings(modules);
    registerUIBindings(modules);
    return modules;
}
