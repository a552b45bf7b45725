// The environment of the widget tests: the null device (text is rasterised
// on the CPU whatever the device), a stage of 800 x 600 with the widget
// layer's modules, and an asset queue.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/QXMouseEvent.h"
#include "display/QXSprite.h"
#include "display/QXStage.h"

class EngineModules;

EngineModules& uiModules();
QXStage* uiStage();
// The routing root, a child of the stage.
QXSprite* uiRoot();

// What listeners saw, in order: "<name of the current target>:<type>".
std::vector<std::string>& eventLog();
void logEvent(void* event);

// Each test builds under root; the tree is disposed and deleted after the
// test.
class UITest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A stage mouse event of type at (x, y), dispatched on the stage as the
    // input code dispatches it.
    void mouse(int type, int x, int y);
    // A press, then CLICK and MOUSE_UP as a release reports them.
    void click(int x, int y);
    // Prepares and draws the stage once (placement, titles, rasters).
    void frame();

    QXSprite* root = nullptr;
};
