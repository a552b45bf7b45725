#include "ui/QXWidgetFactory.h"

#include "ui/QXCheckBox.h"
#include "ui/QXComponent.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextInput.h"

namespace {

struct WidgetType {
    const char* typeName;
    const QXObject::Type* type;
    QXComponent* (*create)();
};

// Most derived first: the first record the object is a kind of names it.
// The widgets still to come (list, combo, tab, text input, ...) take their
// place here as they arrive.
const WidgetType kWidgetTypes[] = {
    {"textarea", &QXTextArea::sType, []() -> QXComponent* { return QXTextArea::createObj(); }},
    {"textinput", &QXTextInput::sType, []() -> QXComponent* { return QXTextInput::createObj(); }},
    {"checkbox", &QXCheckBox::sType, []() -> QXComponent* { return QXCheckBox::createObj(); }},
    {"component", &QXComponent::sType, []() -> QXComponent* { return QXComponent::createObj(); }},
};

}  // namespace

std::string QXWidgetFactory::getComponentTypeName(const QXObject* object)
{
    if (!object)
        return std::string();
    for (const WidgetType& widget : kWidgetTypes)
        if (object->isTypeAs(widget.type))
            return widget.typeName;
    return std::string();
}

QXComponent* QXWidgetFactory::createComponentByType(const std::string& typeName)
{
    for (const WidgetType& widget : kWidgetTypes)
        if (typeName == widget.typeName)
            return widget.create();
    return nullptr;
}
