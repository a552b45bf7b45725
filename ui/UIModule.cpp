/*
 * Registers the widgets' type records and the status overlays, after entering the display and
 * world modules they build on.
 */
#include "ui/UIModule.h"

#include "core/EngineModules.h"
#include "display/DisplayModule.h"
#include "ui/QXCheckBox.h"
#include "ui/QXCombo.h"
#include "ui/QXComponent.h"
#include "ui/QXLayout.h"
#include "ui/QXList.h"
#include "ui/QXListItem.h"
#include "ui/QXProgress.h"
#include "ui/QXRichTextField.h"
#include "ui/QXScroll.h"
#include "ui/QXStatusOverlays.h"
#include "ui/QXTab.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextField.h"
#include "ui/QXTextInput.h"
#include "ui/QXView.h"
#include "world/WorldModule.h"

void registerUIModule(EngineModules& modules)
{
    // When enter declines, the whole registration is skipped, the calls for the lower modules
    // included.
    if (!modules.enter("ui"))
        return;
    registerDisplayModule(modules);
    // The component outline is drawn with the world's shapes.
    registerWorldModule(modules);
    modules.addTypes({&QXComponent::sType, &QXLayout::sType, &QXCheckBox::sType, &QXTextField::sType,
                      &QXTextInput::sType, &QXTextArea::sType});
    modules.addTypes({&QXProgress::sType, &QXScroll::sType, &QXView::sType, &QXList::sType, &QXCombo::sType,
                      &QXListItem::sType, &QXRichTextField::sType, &QXTab::sType});
    // Comes last, once the lower modules are entered and the widget types added.
    QXStatusOverlays::provide(modules);
}
