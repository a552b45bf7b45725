/*
 * Enters the character types into the module list and gives the glow layer a way to ask an entity
 * for its draw state. The model and scene drawing modules are registered first, and a refused
 * enter leaves everything as it is.
 */
#include "character/CharacterModule.h"

#include "character/QXAvatar.h"
#include "character/QXAvatarSet.h"
#include "character/QXDefaultEntity.h"
#include "character/QXEntity.h"
#include "character/QXMainRole.h"
#include "character/QXRole.h"
#include "core/EngineModules.h"
#include "model/ModelModule.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXGlowDraw.h"
#include "render/scene/RenderSceneModule.h"

void registerCharacterModule(EngineModules& modules)
{
    if (!modules.enter("character"))
        return;
    registerModelModule(modules);
    registerRenderSceneModule(modules);
    modules.addTypes({&QXEntity::sType, &QXDefaultEntity::sType, &QXAvatar::sType, &QXAvatarSet::sType, &QXRole::sType,
                      &QXMainRole::sType});
    // The glow layer reads a glowing entity's state as its own draw does.
    QXGlowDraw::sDescribe = [](QXObject* object, QXEntityDrawState& out) {
        if (!object->isTypeAs(&QXEntity::sType))
            return false;
        // The type check above makes this cast valid; any other object returns false with out
        // untouched.
        static_cast<QXEntity*>(object)->describe(out);
        return true;
    };
}
