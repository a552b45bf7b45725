#include "display/QXDisplayName.h"

#include <utility>

#include "display/QXDisplayContainer.h"

QXDisplayName& QXDisplayName::set(const std::string& value)
{
    if (static_cast<const std::string&>(*this) == value)
        return *this;
    // Copied before anything changes: a copy that runs out of memory leaves
    // the name and the container's record of it as they were.
    std::string next(value);
    std::string::swap(next);
    if (QXDisplayContainer* holder = mOwner->parent)
        holder->childRenamed(mOwner, next);
    return *this;
}
