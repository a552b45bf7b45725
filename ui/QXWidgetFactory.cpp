/*
 * Translates between layout type names and widget classes through one table that is read both
 * ways: an object's class is matched to find its name, and a name is matched to create a widget. A
 * class added to the table is therefore known to both functions at once.
 */
#include "ui/QXWidgetFactory.h"

#include "ui/QXCheckBox.h"
#include "ui/QXCombo.h"
#include "ui/QXComponent.h"
#include "ui/QXList.h"
#include "ui/QXListItem.h"
#include "ui/QXProgress.h"
#include "ui/QXRichTextField.h"
#include "ui/QXScroll.h"
#include "ui/QXTab.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextInput.h"
#include "ui/QXView.h"

namespace {

struct WidgetType {
    const char* typeName;
    // Only the address of the type record is stored, so the table does not depend on that record
    // being initialized before it.
    const QXObject::Type* type;
    QXComponent* (*create)();
};

// Most derived first: the first record the object is a kind of names it.
// The widgets still to come (text input, ...) take their place here as they
// arrive.
const WidgetType kWidgetTypes[] = {
    {"textarea", &QXTextArea::sType, []() -> QXComponent* { return QXTextArea::createObj(); }},
    {"textinput", &QXTextInput::sType, []() -> QXComponent* { return QXTextInput::createObj(); }},
    {"combo", &QXCombo::sType, []() -> QXComponent* { return QXCombo::createObj(); }},
    {"listitem", &QXListItem::sType, []() -> QXComponent* { return QXListItem::createObj(); }},
    {"scroll", &QXScroll::sType, []() -> QXComponent* { return QXScroll::createObj(); }},
    {"progress", &QXProgress::sType, []() -> QXComponent* { return QXProgress::createObj(); }},
    {"list", &QXList::sType, []() -> QXComponent* { return QXList::createObj(); }},
    {"view", &QXView::sType, []() -> QXComponent* { return QXView::createObj(); }},
    {"tab", &QXTab::sType, []() -> QXComponent* { return QXTab::createObj(); }},
    {"richtextfield", &QXRichTextField::sType, []() -> QXComponent* { return QXRichTextField::createObj(); }},
    {"checkbox", &QXCheckBox::sType, []() -> QXComponent* { return QXCheckBox::createObj(); }},
    {"component", &QXComponent::sType, []() -> QXComponent* { return QXComponent::createObj(); }},
};

}  // namespace

std::string QXWidgetFactory::getComponentTypeName(const QXObject* object)
{
    if (!object)
        return std::string();
    // Order decides here, because isTypeAs also accepts base classes: with "component" at the top,
    // every widget would get that name.
    for (const WidgetType& widget : kWidgetTypes)
        if (object->isTypeAs(widget.type))
            return widget.typeName;
    return std::string();
}

QXComponent* QXWidgetFactory::createComponentByType(const std::string& typeName)
{
    // The names in the table are unique, so its order plays no part here; the comparison is exact,
    // including case.
    for (const WidgetType& widget : kWidgetTypes)
        if (typeName == widget.typeName)
            return widget.create();
    return nullptr;
}
