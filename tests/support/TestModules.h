#pragma once

#include "core/EngineModules.h"

// The module set of a test process. Fixtures run the registration entries of
// the libraries they test on it, as the application's composition root does;
// each entry enters its parts once however often it is called.
inline EngineModules& testModules()
{
    static EngineModules modules;
    return modules;
}
