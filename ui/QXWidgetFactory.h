#pragma once

#include <string>

class QXComponent;
class QXObject;

// Widgets by the type names of layout XML ("component", "checkbox", ...).
class QXWidgetFactory {
public:
    // The type name of the most derived widget class; "" for an object that
    // is not a component. A layout counts as a plain "component".
    static std::string getComponentTypeName(const QXObject* object);
    // A new widget for an exact type name; null for any other name and for
    // a widget class this build does not have.
    static QXComponent* createComponentByType(const std::string& typeName);
};
