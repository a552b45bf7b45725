// Text fields over sprites, drawn by the stage's frames on the null device:
// a text whose raster is made again every frame, or let go once the device
// holds it, is never copied into the texture pages (each copy would cost a
// read-back and a page write for pixels drawn once), while the sprites'
// pictures are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/QXDisposePool.h"
#include "display/QXImage.h"
#include "display/QXStage.h"
#include "render/QXBitmapData.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXTextureAtlas.h"
#include "render/null/NullContext.h"
#include "ui/QXTextField.h"

namespace {

class CountingContext : public NullContext {
public:
    CountingContext() : NullContext(320, 240) {}
    int reads = 0;
    bool readTexture(QXTexture* texture, QXBitmapData* bitmap) override
    {
        ++reads;
        return NullContext::readTexture(texture, bitmap);
    }
};

}  // namespace

TEST(TextCopies, TextRastersAreNeverCopiedWhileTheSpritesAre)
{
    CountingContext device;
    QXStage stage;
    stage.setWidth(320);
    stage.setHeight(240);
    QXBitmapData picture(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            picture.setPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 20 + y));
    std::vector<QXImage*> sprites;
    for (int i = 0; i < 4; ++i) {
        auto* sprite = new QXImage();
        sprite->setBitmapData(&picture);
        sprite->setPositionX(static_cast<float>(i * 20));
        stage.addChild(sprite);
        sprites.push_back(sprite);
    }
    // One field whose text changes every frame, one that stays.
    QXTextField* changing = QXTextField::createObj();
    QXTextField* still = QXTextField::createObj();
    for (QXTextField* field : {changing, still}) {
        field->setTextFont("SimSun", 12);
        field->setTextColor(0xFFFFFF);
        field->setText("score 0");
        field->setPositionY(field == changing ? 40.0f : 80.0f);
        stage.addChild(field);
    }
    for (int frame = 1; frame <= 8; ++frame) {
        changing->setText("score " + std::to_string(frame * 7));
        stage.renderFrame();
    }
    const QXTextureAtlas& atlas = device.atlas();
    EXPECT_EQ(atlas.copiesMade(), static_cast<int>(sprites.size())) << "the sprites' pictures, once each";
    EXPECT_EQ(device.reads, static_cast<int>(sprites.size())) << "no text raster read back";

    stage.removeChildren(true);
    QXDisposePool::instance()->drain();
    QXFreeGPUManager::instance()->dispose();
}
