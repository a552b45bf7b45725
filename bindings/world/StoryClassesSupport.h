/*
 * Each wrapper passes the script's string to one setter of a story or story node, then returns its
 * own parameter without asking the object what it now holds.
 */
#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "core/QXVector3.h"
#include "core/QXXML.h"
#include "display/QXDisplayContainer.h"
#include "ui/QXComponent.h"
#include "ui/QXLayout.h"
#include "world/QXScene.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryCamera.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryManager.h"
#include "world/story/QXStoryNode.h"

// Members of the cut-scene classes written by hand, named as the script sees
// them: the setters that hand their argument back.
namespace storyapi {

inline std::string setResUrl(QXStory* self, std::string url)
{
    // Passed on without std::move, because the string is still needed for the return.
    self->setResUrl(url);
    return url;
}

inline std::string setStory(QXStory* self, std::string url)
{
    self->setStory(url);
    return url;
}

inline std::string setAnimset(QXStoryNode* self, std::string animset)
{
    self->setAnimset(animset);
    return animset;
}

inline std::string setBodyResUrl(QXStoryNode* self, std::string url)
{
    self->setBodyResUrl(url);
    // A by-value parameter is moved into the result, so returning it costs no second copy.
    return url;
}

inline std::string setWeaponResUrl(QXStoryNode* self, std::string url)
{
    self->setWeaponResUrl(url);
    return url;
}

inline std::string setHairResUrl(QXStoryNode* self, std::string url)
{
    self->setHairResUrl(url);
    return url;
}

inline std::string setFaceResUrl(QXStoryNode* self, std::string url)
{
    // An exception from the setter would skip the return, so a result means the setter ran to its
    // end.
    self->setFaceResUrl(url);
    return url;
}

}  // namespace storyapi
