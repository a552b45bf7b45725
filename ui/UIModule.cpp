#include "ui/UIModule.h"

#include "core/EngineModules.h"
#include "display/DisplayModule.h"
#include "ui/QXCheckBox.h"
#include "ui/QXComponent.h"
#include "ui/QXLayout.h"
#include "ui/QXStatusOverlays.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextField.h"
#include "ui/QXTextInput.h"
#include "world/WorldModule.h"

void registerUIModule(EngineModules& modules)
{
    if (!modules.enter("ui"))
        return;
    registerDisplayModule(modules);
    // The component outline is drawn with the world's shapes.
    registerWorldModule(modules);
    modules.addTypes({&QXComponent::sType, &QXLayout::sType, &QXCheckBox::sType, &QXTextField::sType,
                      &QXTextInput::sType, &QXTextArea::sType});
    QXStatusOverlays::provide(modules);
}
