#pragma once

#include <stdexcept>
#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptHost.h"
#include "bindings/display/DisplayClassesSupport.h"
#include "core/QXPoint.h"
#include "core/QXXML.h"
#include "display/QXDisplayContainer.h"
#include "display/QXImage.h"
#include "ui/QXCheckBox.h"
#include "ui/QXComponent.h"
#include "ui/QXLayout.h"
#include "ui/QXTextField.h"
#include "ui/QXUIManager.h"

// Members written by hand; named as the script sees them so that their error
// texts name the script function.
namespace scriptapi {

// The component's own offset record: a kept value follows later changes and
// is cleared with the component.
inline QXPoint* getOuterOffset(QXComponent* self)
{
    QXPoint* offset = self->getOuterOffset();
    displayapi::trackRecord(self, offset, "QXPoint");
    return offset;
}

inline int getLoadPriority(QXComponent* self)
{
    return self->getLoadPriority();
}

// A copy past the bound is an error (the guard raises it as "clone: ...");
// other refusals answer nil.
inline QXComponent* clone(QXComponent* self, QXComponent* parent, int index)
{
    bool overBound = false;
    QXComponent* copy = self->clone(parent, index, &overBound);
    if (overBound)
        throw std::runtime_error("the copy would make more than " + std::to_string(QXComponent::kMaxCopyComponents) +
                                 " components");
    return copy;
}

// now false marks the text for the next draw; true rasterises at once when
// it is marked.
inline void updateImage(QXTextField* self, bool now)
{
    if (!now) {
        self->markImageDirty();
        return;
    }
    if (!self->isImageDirty())
        return;
    // Rasterises and clears the mark (and places the text when marked).
    self->prepareRender();
}

}  // namespace scriptapi

// A component's frame list is bounded as an image animation's is.
#define TOLUA_DISABLE_tolua_ui_classes_QXComponent_setFrameUrls00

inline int tolua_ui_classes_QXComponent_setFrameUrls00(lua_State* tolua_S)
{
    return scriptapi::setFrameUrlsChecked<QXComponent>(tolua_S, "QXComponent");
}

// QXUIManager.sTouchComp reads and writes the manager's weak reference:
// stored without touching any count, read as nil once the component is gone.
#define TOLUA_DISABLE_tolua_get_QXUIManager_sTouchComp_ptr
#define TOLUA_DISABLE_tolua_set_QXUIManager_sTouchComp_ptr

static int tolua_get_QXUIManager_sTouchComp_ptr(lua_State* tolua_S)
{
    tolua_pushusertype(tolua_S, static_cast<void*>(QXUIManager::getTouchComp()), "QXComponent");
    return 1;
}

static int tolua_set_QXUIManager_sTouchComp_ptr(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!scriptObjectArg(tolua_S, 2, "QXComponent", 0, &tolua_err))
        tolua_error(tolua_S, "#vinvalid type in variable assignment.", &tolua_err);
    QXUIManager::setTouchComp(static_cast<QXComponent*>(tolua_tousertype(tolua_S, 2, nullptr)));
    return 0;
}

// QXUIManager.init routes every later mouse event through its root: nil is
// an argument error here rather than a crash at the first event.
#define TOLUA_DISABLE_tolua_ui_classes_QXUIManager_init00

static int tolua_ui_classes_QXUIManager_init00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!tolua_isusertable(tolua_S, 1, "QXUIManager", 0, &tolua_err) ||
        !scriptObjectArg(tolua_S, 2, "QXDisplayContainer", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 3, &tolua_err))
        tolua_error(tolua_S, "#ferror in function 'init'.", &tolua_err);
    if (lua_isnil(tolua_S, 2)) {
        tolua_err.index = 2;
        tolua_err.array = 0;
        tolua_err.type = "QXDisplayContainer";
        tolua_error(tolua_S, "#ferror in function 'init'.", &tolua_err);
    }
    QXUIManager::init(static_cast<QXDisplayContainer*>(tolua_tousertype(tolua_S, 2, nullptr)));
    return 0;
}
