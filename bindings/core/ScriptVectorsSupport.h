#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptHost.h"
#include "core/QXObject.h"
#include "core/QXPoint.h"
#include "core/QXPointVector.h"
#include "core/QXStringVector.h"
#include "core/QXTweenProp.h"
#include "core/QXTypeVector.h"

// Free functions bound as members; named as the script sees them so that
// their error texts name the script function.
namespace scriptapi {

// Type records are process-wide statics; scripts see them without const.
inline QXObject::Type* get(QXTypeVector* list, int index)
{
    return const_cast<QXObject::Type*>(list->get(index));
}

inline QXObject::Type* back(QXTypeVector* list)
{
    return list->size() ? get(list, list->size() - 1) : nullptr;
}

inline QXObject::Type* front(QXTypeVector* list)
{
    return list->size() ? get(list, 0) : nullptr;
}

// Points are handed to scripts by address: every change that can move or
// drop the storage first makes the points read out so far read as deleted.
inline void forgetPoints(QXPointVector* list)
{
    ScriptReferences::forgetReferences(ScriptHost::state(), list);
}

inline void push(QXPointVector* list, float x, float y)
{
    forgetPoints(list);
    list->push(QXPoint(x, y));
}

inline void erase(QXPointVector* list, ScriptIndex index)
{
    forgetPoints(list);
    list->erase(index);
}

inline void clear(QXPointVector* list)
{
    forgetPoints(list);
    list->clear();
}

inline void pop(QXPointVector* list)
{
    forgetPoints(list);
    if (list->size())
        list->erase(list->size() - 1);
}

inline QXPoint* back(QXPointVector* list)
{
    return list->size() ? list->get(list->size() - 1) : nullptr;
}

inline QXPoint* front(QXPointVector* list)
{
    return list->get(0);
}

inline void insert(QXPointVector* list, int index, float x, float y)
{
    forgetPoints(list);
    list->insert(index, QXPoint(x, y));
}

// Props too are handed out by address, and go the same way.
inline void push(QXTweenProp* list, std::string& name, float value, int type, QXObject* source)
{
    ScriptReferences::forgetReferences(ScriptHost::state(), list);
    list->push(name, value, type, source);
}

inline void insert(QXTweenProp* list, int index, std::string& name, float value, int type, QXObject* source)
{
    ScriptReferences::forgetReferences(ScriptHost::state(), list);
    list->insert(index, name, value, type, source);
}

inline void pop(QXTweenProp* list)
{
    ScriptReferences::forgetReferences(ScriptHost::state(), list);
    list->pop();
}

inline void erase(QXTweenProp* list, ScriptIndex index)
{
    ScriptReferences::forgetReferences(ScriptHost::state(), list);
    list->erase(index);
}

inline void clear(QXTweenProp* list)
{
    ScriptReferences::forgetReferences(ScriptHost::state(), list);
    list->clear();
}

// A nil text is stored as an empty one.
inline void push(QXStringVector* list, const char* text)
{
    list->push(text ? text : "");
}

inline void insert(QXStringVector* list, int index, const char* text)
{
    list->insert(index, text ? text : "");
}

inline const char* back(QXStringVector* list)
{
    return list->size() ? list->get(list->size() - 1) : nullptr;
}

inline const char* front(QXStringVector* list)
{
    return list->get(0);
}

}  // namespace scriptapi
