#include "bindings/ScriptTypeRecords.h"

#include <cstring>

#include "core/ScriptClassName.h"
#include "tolua++.h"

namespace {

const char* registeredName(const QXObject::Type* record)
{
    const ScriptClassName::Identity* identity = ScriptClassName::identityOf(record);
    return identity ? identity->name.c_str() : "?";
}

}  // namespace

void ScriptTypeRecords::assign(lua_State* L, QXObject::Type* record, const QXObject::Type* value)
{
    if (!record || !value || value == record)
        return;
    if (value->name == record->name && value->parent == record->parent && value->create == record->create &&
        value->instanceSize == record->instanceSize)
        return;
    luaL_error(L,
               "invalid type in variable assignment.\n     value is the record of '%s'; the record of '%s' expected.\n",
               registeredName(value), registeredName(record));
}

bool ScriptTypeRecords::outlivesEveryHolder(const char* type)
{
    if (!type)
        return false;
    if (std::strncmp(type, "const ", 6) == 0)
        type += 6;
    // Records are statics; meshes, skeletons and packs are engine objects
    // the asset queue shares out, under names without a class table (so they
    // are not found in the engine objects' userdata table).
    for (const char* name : {"QXObject::Type", "QXMesh", "QXSkeleton", "QXPackFile"})
        if (std::strcmp(type, name) == 0)
            return true;
    return false;
}
