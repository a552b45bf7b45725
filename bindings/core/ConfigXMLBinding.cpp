// The QXXML members the generator cannot express: delete, which must also
// clear the script value (cursors are no engine objects, so the object
// tracker does not see them go) and waits for the engine to leave the
// document, and save, whose text must fit the array:
// a document larger than the room behind the position raises a script error
// and writes nothing.

#include <cstdint>
#include <string>

#include "bindings/ScriptObjectTracker.h"
#include "bindings/core/ByteArraySupport.h"
#include "core/QXByteArray.h"
#include "core/QXLifetime.h"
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
    // The engine may be reading this very document (a scene or a layout
    // built from it calls listeners): dead at once, freed once no engine
    // call is on the stack.
    self->expire();
    QXLifetime::later([self] { delete self; });
    return 0;
}

int xmlSave(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "QXXML", 0, &err) || !tolua_isusertype(L, 2, "QXByteArray", 0, &err) ||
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
    tolua_function(L, "delete", xmlDelete);
    tolua_function(L, "save", xmlSave);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
