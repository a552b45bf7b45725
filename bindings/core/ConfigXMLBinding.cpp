// The QXXML members the generator cannot express: delete, which must also
// clear the script value (cursors are no engine objects, so the object
// tracker does not see them go); insert and element, whose new cursors are
// the script's own values rather than parts of the cursor they were asked
// of; and save, whose text must fit the array: a document larger than the
// room behind the position raises a script error and writes nothing.

#include <cstdint>
#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/GuardedRegistration.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ScriptOwnership.h"
#include "bindings/core/ByteArraySupport.h"
#include "core/QXByteArray.h"
#include "core/QXXML.h"
#include "core/QXXMLTree.h"
#include "tolua++.h"

namespace {

int xmlDelete(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXXML", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'delete'.", &err);
        return 0;
    }
    auto* self = static_cast<QXXML*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'delete'", nullptr);
    ScriptObjectTracker::forgetValue(L, self, "QXXML");
    // The engine may be reading this document inside the call that runs the
    // script (a scene or layout built from it): unless the script made it
    // inside that call, it goes once that returns.
    QXXML::release(self);
    return 0;
}

// insert and element: a new cursor on a node of the document, which lives
// as long as that document does, whatever becomes of the cursor it was
// asked of (deleting that one, or the document's root cursor, leaves it
// deletable). It is the script's to delete, or to hand to the collector.
int newCursor(lua_State* L, const char* function, QXXML* (QXXML::*make)(const std::string&))
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXXML", 0, &err) || !tolua_iscppstring(L, 2, 0, &err) || !tolua_isnoobj(L, 3, &err)) {
        std::string message = std::string("#ferror in function '") + function + "'.";
        tolua_error(L, message.c_str(), &err);
        return 0;
    }
    auto* self = static_cast<QXXML*>(tolua_tousertype(L, 1, nullptr));
    if (!self) {
        std::string message = std::string("invalid 'self' in function '") + function + "'";
        tolua_error(L, message.c_str(), nullptr);
    }
    const std::string name = tolua_tocppstring(L, 2, nullptr);
    ScriptOwnership::pushMade(L, (self->*make)(name), "QXXML");
    tolua_pushstring(L, name.c_str());
    return 2;
}

int xmlInsert(lua_State* L)
{
    return newCursor(L, "insert", &QXXML::insert);
}

int xmlElement(lua_State* L)
{
    return newCursor(L, "element", &QXXML::element);
}

int xmlSave(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXXML", 0, &err) || !scriptObjectArg(L, 2, "QXByteArray", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'save'.", &err);
        return 0;
    }
    auto* self = static_cast<QXXML*>(tolua_tousertype(L, 1, nullptr));
    auto* bytes = static_cast<QXByteArray*>(tolua_tousertype(L, 2, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'save'", nullptr);
    if (!bytes)
        return 0;
    // Every cursor a script reaches is the engine's tree; the size of its
    // text decides before anything is written.
    if (auto* tree = dynamic_cast<QXXMLTree*>(self)) {
        const std::size_t size = tree->saveText().size();
        if (size > QXByteArray::kMaxSize)
            scriptapi::rangeError(L, "save", "writing", QXByteArray::kMaxSize, bytes->getPosition(), bytes->capacity());
        scriptapi::needWrite(L, *bytes, static_cast<uint32_t>(size), "save");
    }
    self->save(bytes);
    return 0;
}

}  // namespace

int tolua_core_xml_extra_open(lua_State* L)
{
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_beginmodule(L, "QXXML");
    guardedregistration::function<&xmlDelete>(L, "delete");
    guardedregistration::function<&xmlInsert>(L, "insert");
    guardedregistration::function<&xmlElement>(L, "element");
    guardedregistration::function<&xmlSave>(L, "save");
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
