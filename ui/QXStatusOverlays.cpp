#include "ui/QXStatusOverlays.h"

#include <memory>

#include "assets/QXAssets.h"
#include "core/EngineModules.h"
#include "display/QXStage.h"
#include "ui/QXComponent.h"
#include "ui/QXTextField.h"

namespace {

QXDisplayObject* createStatusOverlay(int fontSize)
{
    QXComponent* overlay = QXComponent::createObj();
    if (!overlay)
        return nullptr;
    // The title field exists from here on; its font takes the size asked.
    overlay->setTitleText(std::string());
    if (QXTextField* title = overlay->getTitle()) {
        const QXTextFormat& format = title->getTextFormat();
        title->setTextFont(format.fontName, fontSize, format.bold, format.italic, format.underline);
    }
    return overlay;
}

void setStatusText(QXDisplayObject* overlay, const std::string& text)
{
    if (auto* component = dynamic_cast<QXComponent*>(overlay))
        component->setTitleText(text);
}

// The load statistics' text field while it exists. It is disposed when
// hidden and made again when loads start, so none is left off the tree.
struct AssetsOverlay {
    QXWeakRef<QXTextField> field;

    void show(const std::string& text)
    {
        QXStage* stage = QXStage::instance();
        if (!stage)
            return;
        if (!field)
            field = QXTextField::createObj();
        QXTextField* shown = field.get();
        if (!shown)
            return;
        shown->setText(text);
        stage->addChild(shown, -1);
    }

    void hide()
    {
        QXTextField* shown = field.get();
        field.reset();
        if (!shown)
            return;
        if (shown->parent)
            shown->parent->removeChild(shown, true);
        else
            shown->dispose();
    }
};

}  // namespace

void QXStatusOverlays::provide(EngineModules& modules)
{
    QXStatusOverlayService status;
    status.create = &createStatusOverlay;
    status.setText = &setStatusText;
    modules.provide(status);

    auto loads = std::make_shared<AssetsOverlay>();
    QXAssetsOverlayService assets;
    assets.show = [loads](const std::string& text) { loads->show(text); };
    assets.hide = [loads]() { loads->hide(); };
    modules.provide(assets);
}
