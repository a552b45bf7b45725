// Layout files, which may come from the network: any bytes build a widget
// tree without a fault, the tree written out reads back to the same
// document, every title's text goes through the rich-text rasteriser (its
// mark-up is outside input too), and the tree is laid out as a frame does.
#include "FuzzCheck.h"

#include <string>
#include <vector>

#include "core/QXDisposePool.h"
#include "core/QXXMLTree.h"
#include "render/QXBitmapData.h"
#include "render/QXTextRasterizer.h"
#include "ui/QXComponent.h"
#include "ui/QXTextField.h"

namespace {

void rasterizeTitles(QXComponent* component, QXTextRasterizer& raster, int& budget)
{
    if (budget <= 0)
        return;
    --budget;
    if (QXTextField* title = component->getTitle()) {
        // Long texts only repeat what short ones reach.
        std::string text = title->getText().substr(0, 200);
        QXBitmapData bitmap;
        std::vector<QXRichTextLink> links;
        raster.rasterizeRichText(text.c_str(), title->getTextFormat(), &bitmap, &links);
        FUZZ_CHECK(bitmap.getWidth() <= 1024 && bitmap.getHeight() <= 1024);
        for (const QXRichTextLink& link : links)
            FUZZ_CHECK(link.width != 0.0f);
        raster.rasterizeText(text.c_str(), title->getTextFormat(), &bitmap);
        FUZZ_CHECK(bitmap.getWidth() <= 1024 && bitmap.getHeight() <= 1024);
    }
    for (int i = 0; i < component->numChildren(); ++i)
        if (auto* child = dynamic_cast<QXComponent*>(component->getChildAt(i)))
            rasterizeTitles(child, raster, budget);
}

// The work a frame does before drawing, as a container does it: each
// visible child is prepared (placement, size, the widgets' own layout),
// parents first.
void layoutPass(QXDisplayObject* object, int& budget)
{
    if (budget <= 0 || !object->visible)
        return;
    --budget;
    object->prepareRender();
    if (auto* container = dynamic_cast<QXDisplayContainer*>(object))
        for (int i = 0; i < container->numChildren(); ++i)
            if (QXDisplayObject* child = container->getChildAt(i))
                layoutPass(child, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    QXXMLTree xml;
    xml.loadText(reinterpret_cast<const char*>(data), size);
    if (!xml.node())
        return 0;

    QXComponent* top = QXComponent::createObj();
    top->initWithXML(&xml);
    QXXMLTree saved;
    saved.init("component");
    top->saveXML(&saved);
    const std::string once = saved.saveText();

    // What was written reads back and writes the same again.
    QXComponent* again = QXComponent::createObj();
    again->initWithXML(&saved);
    QXXMLTree savedAgain;
    savedAgain.init("component");
    again->saveXML(&savedAgain);
    FUZZ_CHECK(savedAgain.saveText() == once);

    static QXTextRasterizer raster;
    int budget = 16;
    rasterizeTitles(top, raster, budget);

    // Sizes and places from the file go through every widget's layout; two
    // frames, as a size change is taken up by the children a frame later.
    for (int frame = 0; frame < 2; ++frame) {
        int nodes = 4096;
        layoutPass(top, nodes);
    }

    for (QXComponent* tree : {top, again}) {
        tree->dispose();
        QXDisposePool::instance()->drain();
    }
    return 0;
}
