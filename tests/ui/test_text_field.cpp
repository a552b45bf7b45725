// The text field: rasters only when drawn and only once for any number of
// changes, placement in its area, password mode.
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "display/QXInsets.h"
#include "render/QXContext.h"
#include "ui/QXAlignType.h"
#include "ui/QXTextField.h"

namespace {

class TextFieldTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        field = QXTextField::createObj();
        root->addChild(field, -1);
    }
    int rasters() const { return QXContext::instance->textRasterizations(); }

    QXTextField* field = nullptr;
};

TEST_F(TextFieldTest, ChangesCostOneRasterAtTheNextDraw)
{
    field->setText("hello");
    int before = rasters();
    frame();
    EXPECT_EQ(rasters(), before + 1);
    EXPECT_EQ(field->getRasterWidth(), 33);
    EXPECT_EQ(field->getRasterHeight(), 18);
    EXPECT_NE(field->getTexture(), nullptr);

    for (int i = 0; i < 10; ++i)
        field->setText("hello");
    EXPECT_FALSE(field->isImageDirty());
    frame();
    EXPECT_EQ(rasters(), before + 1);

    for (int i = 0; i < 10; ++i)
        field->setText("text " + std::to_string(i));
    frame();
    EXPECT_EQ(rasters(), before + 2);
    EXPECT_EQ(field->getText(), "text 9");

    // Colours and fonts the same as before change nothing; others raster once.
    field->setTextColor(0xFFFFFF, 0, 0, false);
    field->setTextFont(field->getTextFormat().fontName, 12);
    EXPECT_FALSE(field->isImageDirty());
    field->setTextColor(0xFF0000);
    field->setTextFont("Arial", 16, true);
    frame();
    EXPECT_EQ(rasters(), before + 3);
    EXPECT_EQ(field->getRasterHeight(), 22);

    // An empty text has no raster and no texture.
    field->setText("");
    frame();
    EXPECT_EQ(field->getTexture(), nullptr);
    EXPECT_EQ(field->getRasterWidth(), 0);
}

TEST_F(TextFieldTest, PasswordShowsAStarPerByte)
{
    field->setPassword(true);
    field->setText("abc");
    frame();
    EXPECT_EQ(field->getRasterWidth(), 21);
    EXPECT_EQ(field->getText(), "abc");
    field->setText("");
    frame();
    EXPECT_EQ(field->getTexture(), nullptr);
}

TEST_F(TextFieldTest, PlacementInTheArea)
{
    // A rich text of 9 bytes at size 8 and one at size 3 measures 37 x 10:
    // a raster of 40 x 14.
    field->setRichText(true);
    field->setTextFont(field->getTextFormat().fontName, 8);
    field->setText("aaaaaaaaa#s3,a");
    field->setAreaWidth(100);
    field->setAreaHeight(30);
    field->setTextAlign(QXAlignType::CENTER);
    frame();
    ASSERT_EQ(field->getRasterWidth(), 40);
    ASSERT_EQ(field->getRasterHeight(), 14);
    EXPECT_EQ(field->offsetX, 29.0f);
    EXPECT_EQ(field->offsetY, 7.0f);

    QXInsets insets;
    insets.left = 5;
    insets.right = 5;
    field->setInsets(&insets);
    field->setTextAlign(QXAlignType::RIGHT_TOP);
    frame();
    EXPECT_EQ(field->offsetX, 53.0f);
    EXPECT_EQ(field->offsetY, 0.0f);
    field->setInsets(nullptr);

    // Without a raster the text counts 4 wide and size + 6 high.
    QXTextField* empty = QXTextField::createObj();
    root->addChild(empty, -1);
    empty->setAreaWidth(100);
    empty->setAreaHeight(30);
    empty->setTextAlign(QXAlignType::LEFT_BOTTOM);
    empty->prepareRender();
    empty->updateLayout();
    EXPECT_EQ(empty->offsetY, 12.0f);
    EXPECT_EQ(empty->offsetX, 0.0f);

    // Moving the area places the text again without a new raster.
    int before = rasters();
    field->setAreaWidth(200);
    field->setTextAlign(QXAlignType::CENTER);
    frame();
    EXPECT_EQ(rasters(), before);
    EXPECT_EQ(field->offsetX, 79.0f);
}

TEST_F(TextFieldTest, TextRectMakesInsetsOfItsOwn)
{
    field->setAreaWidth(100);
    field->setAreaHeight(40);
    field->setTextRect(QXRectangle(10, 5, 60, 20));
    ASSERT_NE(field->getInsets(), nullptr);
    EXPECT_EQ(field->getInsets()->right, 30.0f);
    EXPECT_EQ(field->getInsets()->bottom, 15.0f);
    EXPECT_EQ(field->getInnerWidth(), 60.0f);
    QXRectangle rect = field->getTextRect();
    EXPECT_EQ(rect.x, 10.0f);
    EXPECT_EQ(rect.height, 20.0f);
}

}  // namespace
