#pragma once

#include <functional>

#include "core/QXVector3.h"
#include "core/QXWeakRef.h"
#include "display/QXDisplayContainer.h"

// What a scene's weather set is given of its scene instead of the scene
// itself.
struct QXSceneWeatherContext {
    // The object that carries the weather (the scene): it joins and leaves
    // the scheduler with the effects, forwards its advance and the tween
    // property "lightningStrength" to the set, and holds the skybox as its
    // first child. Not owned.
    QXWeakRef<QXDisplayContainer> owner;
    // Ground height at a world point; unset answers 0 (no terrain).
    std::function<float(float x, float y)> groundHeight;
    // The point the effects follow; unset: the scene camera's centre.
    std::function<QXVector3()> cameraCentre;
};
