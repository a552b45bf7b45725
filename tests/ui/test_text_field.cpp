// The text field: rasters only when drawn and only once for any number of
// changes, placement in its area, password mode, and a raster kept only
// until the device holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "display/QXInsets.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/null/NullTexture.h"
#include "ui/QXAlignType.h"
#include "ui/QXRichTextField.h"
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

// What the device texture of a field holds (empty when it has none).
std::vector<uint32_t> uploaded(QXTextField* field)
{
    auto* texture = dynamic_cast<NullTexture*>(field->getTexture());
    if (!texture || !texture->getSurface())
        return {};
    return texture->getSurface()->pixels;
}

TEST_F(TextFieldTest, LargeRastersGoOnceUploadedAndComeBackWhenTheDeviceTextureIsLost)
{
    // Fields of 40 lines of 90 bytes: rasters of about a megabyte each.
    std::string page;
    for (int line = 0; line < 40; ++line)
        page += "line " + std::to_string(line) + " " + std::string(80, static_cast<char>('a' + line % 26)) + "\n";
    // Rich text breaks lines at its own mark-up.
    std::string richPage;
    for (std::size_t at = 0, end; (end = page.find('\n', at)) != std::string::npos; at = end + 1)
        richPage += page.substr(at, end - at) + "#n";
    QXRichTextField* owner = QXRichTextField::createObj();
    root->addChild(owner, -1);
    struct Case {
        const char* name;
        std::string text;
        bool password;
        bool rich;
        bool owned;
    };
    const std::vector<Case> cases = {
        {"plain", page, false, false, false},
        {"password", page, true, false, false},
        {"rich", "#s14," + richPage + "#cFF0000,red", false, true, false},
        {"links", richPage + "go #lcFF0000:one,AAAA#L or #lc00FF00:two,BBBB#L end", false, true, true},
    };
    std::vector<QXTextField*> fields;
    for (const Case& c : cases) {
        QXTextField* f = QXTextField::createObj();
        root->addChild(f, -1);
        f->setPassword(c.password);
        f->setRichText(c.rich);
        if (c.owned)
            f->setRichOwner(owner);
        f->setText(c.text);
        fields.push_back(f);
    }

    // The first draw uploads; from the next the pixels live on the device
    // only. The owner, drawn first, draws its link fields from the frame
    // after the one that made them.
    frame();
    frame();
    frame();
    std::vector<std::vector<uint32_t>> shown;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        QXTextField* f = fields[i];
        ASSERT_NE(f->getTexture(), nullptr);
        // A password is one line of stars.
        EXPECT_GT(f->getRasterWidth() * f->getRasterHeight(), cases[i].password ? 18000 : 200000);
        EXPECT_TRUE(f->getTexture()->hasGPU());
        EXPECT_FALSE(f->holdsRasterPixels());
        EXPECT_EQ(f->getOwnedPixelBytes(), 0u);
        shown.push_back(uploaded(f));
        EXPECT_FALSE(shown.back().empty());
    }
    ASSERT_GE(owner->getLinks().size(), 2u);
    // The owner draws a field of its own for each link run.
    std::vector<QXObject*> linkFields;
    int drawn = static_cast<int>(cases.size());
    for (const QXRichTextLink& record : owner->getLinks()) {
        linkFields.push_back(record.textField);
        auto* linkField = dynamic_cast<QXTextField*>(record.textField);
        ASSERT_NE(linkField, nullptr);
        EXPECT_FALSE(linkField->holdsRasterPixels());
        if (linkField->getTexture())
            ++drawn;
    }

    // The password field now shows only as a component's title, drawn
    // without being prepared (it goes back under the root at the end).
    root->removeChild(fields[1]);
    QXComponent* button = QXComponent::createObj();
    root->addChild(button, -1);
    button->setOuterTitle(fields[1]);

    // A device reset: each field rasters once more, uploads the same pixels,
    // keeps its placement, and lets the raster go again; the owner's links
    // and their fields stay.
    const float offsetX = fields[0]->offsetX;
    int before = rasters();
    QXFreeGPUManager::instance()->dispose();
    for (QXTextField* f : fields)
        EXPECT_FALSE(f->getTexture()->hasGPU());
    // (The stage's own texts, drawn too, raster again as well.)
    frame();
    const int after = rasters();
    EXPECT_GE(after, before + drawn);
    frame();
    EXPECT_EQ(rasters(), after);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(fields[i]->getTexture()->hasGPU());
        EXPECT_EQ(uploaded(fields[i]), shown[i]);
        // Drawn unprepared, the title keeps its raster until it is
        // prepared again.
        EXPECT_EQ(fields[i]->holdsRasterPixels(), i == 1);
    }
    EXPECT_EQ(fields[0]->offsetX, offsetX);
    button->setOuterTitle(nullptr);
    root->addChild(fields[1], -1);
    frame();
    EXPECT_FALSE(fields[1]->holdsRasterPixels());
    ASSERT_EQ(owner->getLinks().size(), linkFields.size());
    for (std::size_t i = 0; i < linkFields.size(); ++i)
        EXPECT_EQ(owner->getLinks()[i].textField, linkFields[i]);

    // A texture someone else holds keeps its pixels: they are its only way
    // back after a release.
    fields[0]->setText(page + "more");
    frame();
    QXTexture* shared = fields[0]->getTexture();
    shared->retain();
    frame();
    EXPECT_TRUE(fields[0]->holdsRasterPixels());
    EXPECT_NE(shared->sourcePixels, nullptr);
    shared->release();
    frame();
    EXPECT_FALSE(fields[0]->holdsRasterPixels());
}

}  // namespace
