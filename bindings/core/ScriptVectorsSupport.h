#pragma once

#include <string>

#include "bindings/BindingSupport.h"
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

inline void pop(QXPointVector* list)
{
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
    list->insert(index, QXPoint(x, y));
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
