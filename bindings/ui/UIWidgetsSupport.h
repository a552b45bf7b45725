#pragma once

#include "bindings/BindingSupport.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptOwnership.h"
#include "bindings/display/DisplayClassesSupport.h"
#include "core/QXRectangle.h"
#include "ui/QXCheckBox.h"
#include "ui/QXCombo.h"
#include "ui/QXComponent.h"
#include "ui/QXList.h"
#include "ui/QXListItem.h"
#include "ui/QXProgress.h"
#include "ui/QXRichTextField.h"
#include "ui/QXScroll.h"
#include "ui/QXTab.h"
#include "ui/QXView.h"

// Members of the widgets written by hand; named as the script sees them so
// that their error texts name the script function.
namespace scriptapi {

// The view's own rectangles: a kept value follows the view's layout and is
// cleared with the view.
inline QXRectangle* getContentRect(QXView* self)
{
    QXRectangle* rect = self->getContentRect();
    displayapi::trackRecord(self, rect, "QXRectangle");
    return rect;
}

inline QXRectangle* getContentFullRect(QXView* self)
{
    QXRectangle* rect = self->getContentFullRect();
    displayapi::trackRecord(self, rect, "QXRectangle");
    return rect;
}

inline int findItemIndex(QXList* self, QXCheckBox* item)
{
    return self->findItemIndex(item);
}

}  // namespace scriptapi

// QXRichTextField.getCurrLinkRect hands the script its own copy: the link
// record it comes from is freed by the next rasterisation of the text.
#define TOLUA_DISABLE_tolua_ui_widgets_QXRichTextField_getCurrLinkRect00

static int tolua_ui_widgets_QXRichTextField_getCurrLinkRect00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!tolua_isusertype(tolua_S, 1, "QXRichTextField", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 2, &tolua_err))
        tolua_error(tolua_S, "#ferror in function 'getCurrLinkRect'.", &tolua_err);
    auto* self = static_cast<QXRichTextField*>(tolua_tousertype(tolua_S, 1, nullptr));
    if (!self)
        tolua_error(tolua_S, "invalid 'self' in function 'getCurrLinkRect'", nullptr);
    if (!self->hasCurrLink()) {
        lua_pushnil(tolua_S);
        return 1;
    }
    auto* copy = new QXRectangle(self->getCurrLinkRect());
    tolua_pushusertype(tolua_S, copy, "QXRectangle");
    ScriptOwnership::collectTop(tolua_S);
    return 1;
}
