#pragma once

#include "core/QXObject.h"

// The script class an engine object is handed to a script function as.
// knownClass is the class the caller knows the object to be. The object's own
// type record names it more exactly when that record derives from
// knownClass's; a class without a record of its own reports a base's record,
// so the record alone would name too little (a texture reports QXObject).
inline const char* scriptClassOf(const QXObject* object, const char* knownClass)
{
    if (!object)
        return knownClass;
    const QXObject::Type* own = object->getType();
    const QXObject::Type* known = QXObject::TYPE(knownClass);
    if (!known || own == known || !object->isTypeAs(known))
        return knownClass;
    return own->name.c_str();
}
