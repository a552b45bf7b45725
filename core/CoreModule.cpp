/*
 * Adds the core type records to the given registry; the enter test makes a repeated call return
 * before it adds anything.
 */
#include "core/CoreModule.h"

#include "core/EngineModules.h"
#include "core/QXAnimatable.h"
#include "core/QXData.h"
#include "core/QXEventDispatcher.h"
#include "core/QXFunctionCall.h"
#include "core/QXObjectVector.h"

void registerCoreModule(EngineModules& modules)
{
    if (!modules.enter("core"))
        return;
    modules.addTypes({&QXObject::sType, &QXAnimatable::sType, &QXEventDispatcher::sType, &QXFunctionCall::sType,
                      &QXData::sType, &QXObjectVector::sType});
}
