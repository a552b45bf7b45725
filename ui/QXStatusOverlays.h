#pragma once

#include <string>

class EngineModules;

// The texts the lower layers put on the stage, made of widgets: the stage's
// statistics overlay is a component whose title shows the text; the asset
// queue's load statistics a text field added to the stage while anything
// loads.
class QXStatusOverlays {
public:
    static void provide(EngineModules& modules);
};
