#pragma once

#include <stdexcept>
#include <string>

#include "bindings/BindingSupport.h"
#include "core/QXXML.h"
#include "core/QXXMLTree.h"

// QXXML's writers as scripts call them: a child or an attribute the document
// cannot take (its totals reached, or the cursor at the deepest level) is a
// script error naming the function ("write: ..."), where the cursor alone
// would leave it out and a save made after would silently lack it. A cursor
// without an element still writes nothing, as it always did.
namespace scriptapi {

inline void needChildRoom(QXXML* self, const std::string& name)
{
    if (const auto* tree = dynamic_cast<const QXXMLTree*>(self)) {
        if (const char* refusal = tree->childRefusal())
            throw std::runtime_error("no element '" + name + "' added: " + refusal);
    }
}

inline void needAttributeRoom(QXXML* self, const std::string& name)
{
    if (const auto* tree = dynamic_cast<const QXXMLTree*>(self)) {
        if (const char* refusal = tree->attributeRefusal(name))
            throw std::runtime_error("no attribute '" + name + "' set: " + refusal);
    }
}

inline void write(QXXML* self, const std::string& name, const std::string& value, lua_State*)
{
    needChildRoom(self, name);
    self->write(name, value);
}

inline void writeNumber(QXXML* self, const std::string& name, float value, lua_State*)
{
    needChildRoom(self, name);
    self->writeNumber(name, value);
}

inline void writeInt(QXXML* self, const std::string& name, int value, lua_State*)
{
    needChildRoom(self, name);
    self->writeInt(name, value);
}

inline void set(QXXML* self, const std::string& name, const std::string& value, lua_State*)
{
    needAttributeRoom(self, name);
    self->set(name, value);
}

inline void setNumber(QXXML* self, const std::string& name, float value, lua_State*)
{
    needAttributeRoom(self, name);
    self->setNumber(name, value);
}

inline void setInt(QXXML* self, const std::string& name, int value, lua_State*)
{
    needAttributeRoom(self, name);
    self->setInt(name, value);
}

}  // namespace scriptapi
