/*
 * Registers the four modules named below first, then the cut-scene's type.
 */
#include "world/story/StoryModule.h"

#include "character/CharacterModule.h"
#include "core/EngineModules.h"
#include "effects/EffectsModule.h"
#include "ui/UIModule.h"
#include "world/WorldModule.h"
#include "world/story/QXStory.h"

void registerStoryModule(EngineModules& modules)
{
    // When enter returns false, this call registers neither those modules nor the type.
    if (!modules.enter("world_story"))
        return;
    registerWorldModule(modules);
    registerCharacterModule(modules);
    registerEffectsModule(modules);
    registerUIModule(modules);
    modules.addTypes({&QXStory::sType});
}
