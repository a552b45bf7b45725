/*
 * Routes script handle calls through one shared hook table; while a hook is unset, executing or
 * releasing does nothing and the id is 0.
 */
#include "core/QXFunction.h"

namespace {

QXFunction::ScriptHandle::Hooks& scriptHooks()
{
    // Built on first use, so hooks set during static initialisation are not lost.
    static QXFunction::ScriptHandle::Hooks hooks;
    return hooks;
}

}  // namespace

QXFunction::ScriptHandle::~ScriptHandle()
{
    if (scriptHooks().release)
        scriptHooks().release(*this);
}

void QXFunction::ScriptHandle::executeTyped(void* arg, const char* argClass)
{
    if (scriptHooks().execute)
        scriptHooks().execute(*this, arg, argClass);
}

std::intptr_t QXFunction::ScriptHandle::functionId() const
{
    return scriptHooks().functionId ? scriptHooks().functionId(*this) : 0;
}

void QXFunction::ScriptHandle::setHooks(const Hooks& hooks)
{
    scriptHooks() = hooks;
}

const QXFunction::ScriptHandle::Hooks& QXFunction::ScriptHandle::hooks()
{
    return scriptHooks();
}
