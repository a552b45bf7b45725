#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "core/QXObject.h"

// The class a value is handed to scripts as. A type record's own fields can
// be reached from scripts (a record is a script value, `sType` is a
// variable), so which class an object is never reads them: it reads the
// identity each record had when the engine registered it, its registry name
// and its parent, noted once per record.
class ScriptClassName {
public:
    struct Identity {
        std::string name;
        const QXObject::Type* parent = nullptr;
    };

    // The identity record was registered with; null for a record the
    // registry does not hold.
    static const Identity* identityOf(const QXObject::Type* record)
    {
        if (!record)
            return nullptr;
        auto& noted = identities();
        auto it = noted.find(record);
        if (it != noted.end())
            return &it->second;
        // Registered after the API opened: the registry's key is the name
        // the record was entered under, so a record found under its own
        // name is the one registered there.
        const auto& registry = QXObject::typeRegistry();
        const auto entry = registry.find(record->name);
        if (entry == registry.end() || entry->second != record)
            return nullptr;
        return &noted.emplace(record, Identity{entry->first, record->parent}).first->second;
    }

    // The record registered under name; null when none.
    static const QXObject::Type* recordNamed(const char* name)
    {
        if (!name || !*name)
            return nullptr;
        const QXObject::Type* record = QXObject::TYPE(name);
        return identityOf(record) ? record : nullptr;
    }

    // Whether record is base or one of its registered descendants.
    static bool derivesFrom(const QXObject::Type* record, const QXObject::Type* base)
    {
        // Registered parents never loop; the bound only guards the walk.
        std::size_t steps = identities().size() + 1;
        for (const QXObject::Type* current = record; current && steps > 0; --steps) {
            if (current == base)
                return true;
            const Identity* identity = identityOf(current);
            current = identity ? identity->parent : nullptr;
        }
        return false;
    }

    // Notes the identity of every registered record not noted yet. The script
    // API calls it as it opens, before any script can reach a record.
    static void noteRegistered()
    {
        auto& noted = identities();
        for (const auto& [name, record] : QXObject::typeRegistry())
            if (record && noted.find(record) == noted.end())
                noted.emplace(record, Identity{name, record->parent});
    }

private:
    static std::map<const QXObject::Type*, Identity>& identities()
    {
        // Never destroyed: values are handed over until the very end.
        static auto* noted = new std::map<const QXObject::Type*, Identity>();
        return *noted;
    }
};

// The script class an engine object is handed to a script function as.
// knownClass is the class the caller knows the object to be. The object's own
// record names it more exactly when that record derives from knownClass's; a
// class without a record of its own reports a base's record, so the record
// alone would name too little (a texture reports QXObject).
inline const char* scriptClassOf(const QXObject* object, const char* knownClass)
{
    if (!object)
        return knownClass;
    const QXObject::Type* own = object->getType();
    const ScriptClassName::Identity* ownIdentity = ScriptClassName::identityOf(own);
    const QXObject::Type* known = ScriptClassName::recordNamed(knownClass);
    if (!ownIdentity || !known || own == known || !ScriptClassName::derivesFrom(own, known))
        return knownClass;
    return ownIdentity->name.c_str();
}
