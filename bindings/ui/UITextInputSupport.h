#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/ui/UIClassesSupport.h"
#include "ui/QXScroll.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextInput.h"

// QXTextInput.sTextInput reads the focused input (nil when none, or once it
// is gone). Writing goes through the focus, so the listeners, the caret and
// the IME always agree with it: an input takes the focus at 0, nil releases
// it.
#define TOLUA_DISABLE_tolua_get_QXTextInput_sTextInput_ptr
#define TOLUA_DISABLE_tolua_set_QXTextInput_sTextInput_ptr

static int tolua_get_QXTextInput_sTextInput_ptr(lua_State* tolua_S)
{
    tolua_pushusertype(tolua_S, static_cast<void*>(QXTextInput::getTextInput()), "QXTextInput");
    return 1;
}

static int tolua_set_QXTextInput_sTextInput_ptr(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!scriptObjectArg(tolua_S, 2, "QXTextInput", 0, &tolua_err))
        tolua_error(tolua_S, "#vinvalid type in variable assignment.", &tolua_err);
    auto* input = static_cast<QXTextInput*>(tolua_tousertype(tolua_S, 2, nullptr));
    if (input)
        input->setTextInput(0);
    else
        QXTextInput::releaseTextInput();
    return 0;
}
