// The texts the lower layers put on the stage through the widget layer: the
// stage's statistics and the asset queue's load statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "UITestSupport.h"
#include "assets/QXAssets.h"
#include "display/QXStage.h"
#include "ui/QXComponent.h"
#include "ui/QXTextField.h"

namespace {

void waitForNothing(void*) {}

using StatusOverlayTest = UITest;

TEST_F(StatusOverlayTest, StageStatisticsShowInATitle)
{
    QXStage* stage = uiStage();
    stage->showStatus(true, 5, 6, 16);
    auto* overlay = dynamic_cast<QXComponent*>(stage->getStatusOverlay());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parent, stage);
    EXPECT_EQ(overlay->x, 5.0f);
    EXPECT_EQ(overlay->y, 6.0f);
    ASSERT_NE(overlay->getTitle(), nullptr);
    EXPECT_EQ(overlay->getTitle()->getTextFormat().size, 16);
    EXPECT_EQ(overlay->getTitle()->getText(), "FPS: 0");
    // The counters are shown afresh every half second.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (overlay->getTitle()->getText().find("MEM") == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stage->advance();
    }
    stage->renderFrame();
    const std::string text = overlay->getTitle()->getText();
    EXPECT_EQ(text.rfind("FPS: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nMEM: "), std::string::npos);
    // Four lines of size 16 drawn.
    EXPECT_EQ(overlay->getTitle()->getRasterHeight(), 4 * 18 + 4);

    QXWeakRef<QXComponent> kept(overlay);
    stage->showStatus(false);
    stage->advance();
    EXPECT_FALSE(kept);
    EXPECT_EQ(stage->getStatusOverlay(), nullptr);
}

TEST_F(StatusOverlayTest, LoadStatisticsShowWhileLoading)
{
    QXAssets* assets = QXAssets::instance;
    QXStage* stage = uiStage();
    const int before = stage->numChildren();
    QXAssets::DEBUGGER = true;
    // A load somebody waits for: one nobody waits for is not queued.
    assets->loadFile("ui/never-there.xml", QXFunction::fromFunction(&waitForNothing), 3);
    assets->printStatistics(nullptr);
    ASSERT_EQ(stage->numChildren(), before + 1);
    auto* field = dynamic_cast<QXTextField*>(stage->getChildAt(before));
    ASSERT_NE(field, nullptr);
    EXPECT_NE(field->getText().find("ui/never-there.xml:[0.00K][0.00K][3]"), std::string::npos) << field->getText();
    EXPECT_EQ(field->getText().rfind("totalLoadThreads: 1", 0), 0u) << field->getText();

    // Nothing loading: the text goes.
    assets->removeLoad("ui/never-there.xml", QXFunction::fromFunction(&waitForNothing));
    assets->requestQueue.clear();
    assets->printStatistics(nullptr);
    EXPECT_EQ(stage->numChildren(), before);
    QXAssets::DEBUGGER = false;
    assets->printStatistics(nullptr);
    stage->advance();
}

}  // namespace
