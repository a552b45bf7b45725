#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/ScriptOwnership.h"
#include "core/QXColor.h"
#include "core/QXObjectVector.h"
#include "core/QXPoint.h"
#include "core/QXPointVector.h"
#include "core/QXRectangle.h"
#include "display/QXDisplayContainer.h"
#include "display/QXDisplayObject.h"
#include "display/QXGrabImage.h"
#include "display/QXImage.h"
#include "display/QXImageAnim.h"
#include "display/QXLayer.h"
#include "display/QXRenderTexture.h"
#include "display/QXSprite.h"
#include "display/QXStage.h"
#include "render/QXBitmapData.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"

// Members written by hand; named as the script sees them so that their error
// texts name the script function.
namespace displayapi {

// Script values pushed by address into an object (its clip rectangle, its
// colours, an animation set's records), by owner: each address with the root
// type of its value. They keep their identity while the owner lives and are
// cleared with it. A push costs the same however many values the owner ever
// handed out.
using Records = std::unordered_map<void*, const char*>;

inline std::unordered_map<const QXObject*, Records>& records()
{
    static std::unordered_map<const QXObject*, Records> byOwner;
    return byOwner;
}

// Clears the records of an owner being destroyed (the tracker forgets the
// owner's own value).
inline void forgetRecords(QXObject* object)
{
    auto found = records().find(object);
    if (found == records().end())
        return;
    lua_State* L = ScriptHost::state();
    if (L)
        for (const auto& record : found->second)
            ScriptObjectTracker::forgetValue(L, record.first, record.second);
    records().erase(found);
}

inline void trackRecord(QXObject* owner, void* address, const char* rootType)
{
    static const int observer = QXObject::destroyObservers().add(&forgetRecords);
    (void)observer;
    records()[owner].emplace(address, rootType);
}

// A record the owner frees while it lives (a set's removed animation): its
// script values are cleared now, and a later record at the same address is a
// new value.
inline void forgetRecord(QXObject* owner, void* address)
{
    auto found = records().find(owner);
    if (found == records().end())
        return;
    auto record = found->second.find(address);
    if (record == found->second.end())
        return;
    if (lua_State* L = ScriptHost::state())
        ScriptObjectTracker::forgetValue(L, address, record->second);
    found->second.erase(record);
}

}  // namespace displayapi

class QXShape;

namespace scriptapi {

inline const QXRectangle* getClipRect(QXDisplayObject* self)
{
    QXRectangle* rect = const_cast<QXRectangle*>(&self->getClipRect());
    displayapi::trackRecord(self, rect, "QXRectangle");
    return rect;
}

inline QXColor* getColor(QXImage* self)
{
    displayapi::trackRecord(self, &self->color, "QXColor");
    return &self->color;
}

inline QXColor* getAddColor(QXImage* self)
{
    displayapi::trackRecord(self, &self->addColor, "QXColor");
    return &self->addColor;
}

// The container's index result is not handed to the script. A child the
// script owned (new_local, the call form) belongs to the tree once added:
// the collector would otherwise delete a widget the tree still shows. The
// run's stage is the root of the tree and never a child: a container's
// dispose would reach it, and its dispose closes the window. An index with
// no place in the list is the script's mistake, told rather than dropped
// (a member added again keeps its place whatever the index, as always).
inline void addChild(QXDisplayContainer* self, QXDisplayObject* child, int index, lua_State* caller)
{
    if (child && child == QXStage::instance()) {
        lua_pushstring(caller, "addChild: the stage is the root of the display tree and is never a child");
        lua_error(caller);
    }
    if (child && (index < -1 || index > self->numChildren()) && self->findChildIndex(child) < 0) {
        luaL_error(caller, "addChild: index %d is outside -1 (the end) to %d (the number of children)", index,
                   self->numChildren());
    }
    self->addChild(child, index);
    lua_State* L = ScriptHost::state();
    if (L && child && child->parent == self)
        ScriptObjectTracker::adopt(L, child);
}

// A mask is a shape (a class of the world library, above this one); the
// wrapper's argument test admits only values of that class. The image keeps
// it as the display object it is, read from the value as the binding runtime
// reads every object argument.
inline void setMask(QXImage* self, QXShape* shape)
{
    self->setMask(static_cast<QXDisplayObject*>(static_cast<void*>(shape)));
}

// A collected render texture is charged to the collector by the target it
// will draw into (colour and depth, 4 bytes a pixel each), whose memory the
// collector cannot see. The texture is the value at index 1 (self).
inline void create(QXRenderTexture* self, int width, int height, lua_State* L)
{
    if (width <= 0)
        return;
    self->create(width, height);
    if (width <= QXRenderTexture::kMaxSize && height > 0 && height <= QXRenderTexture::kMaxSize)
        ScriptOwnership::chargeHeld(L, 1, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 8);
}

// setFrameUrls (base, first = 0, count = 1, pad = false) of a frame list
// owner T, written by hand so that a count past T::kMaxFrameUrls, or names
// past QXImageAnim::kMaxFrameUrlBytes in all (each repeats the base: a long
// base times many frames asks for gigabytes), raise a script error before
// anything is made; the list stays as it was. The base is pushed again. The
// error is raised before the base string exists, so nothing is skipped by
// it.
template <class T>
int setFrameUrlsChecked(lua_State* L, const char* className)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, className, 0, &err) || !tolua_iscppstring(L, 2, 0, &err) ||
        !tolua_isnumber(L, 3, 1, &err) || !tolua_isnumber(L, 4, 1, &err) || !tolua_isboolean(L, 5, 1, &err) ||
        !tolua_isnoobj(L, 6, &err))
        tolua_error(L, "#ferror in function 'setFrameUrls'.", &err);
    auto* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    const int first = scriptNumberArg<int>(L, 3, 0);
    const int count = scriptNumberArg<int>(L, 4, 1);
    const bool pad = tolua_toboolean(L, 5, 0) != 0;
    if (!self)
        tolua_error(L, "invalid 'self' in function 'setFrameUrls'", nullptr);
    if (count > T::kMaxFrameUrls)
        return luaL_error(L, "setFrameUrls: %d frames is more than a frame list holds (%d)", count, T::kMaxFrameUrls);
    std::size_t baseLength = 0;
    lua_tolstring(L, 2, &baseLength);
    const std::size_t bytes = QXImageAnim::frameUrlBytes(baseLength, first, count, pad);
    if (bytes > QXImageAnim::kMaxFrameUrlBytes)
        return luaL_error(L, "setFrameUrls: names of %f bytes in all are more than a frame list holds (%f)",
                          static_cast<lua_Number>(bytes), static_cast<lua_Number>(QXImageAnim::kMaxFrameUrlBytes));
    const char* text = lua_tostring(L, 2);
    std::string base = text ? text : "";
    self->setFrameUrls(base, first, count, pad);
    lua_pushstring(L, base.c_str());
    return 1;
}

}  // namespace scriptapi

#define TOLUA_DISABLE_tolua_display_classes_QXImageAnim_setFrameUrls00

inline int tolua_display_classes_QXImageAnim_setFrameUrls00(lua_State* tolua_S)
{
    return scriptapi::setFrameUrlsChecked<QXImageAnim>(tolua_S, "QXImageAnim");
}
