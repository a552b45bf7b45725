/*
 * Walks a display tree depth first for the objects a ray hits; a hidden or untouchable child is
 * skipped with its whole subtree. The type filters only decide whether an object is tested, so the
 * walk still goes below one they reject. Every level shares the caller's hit and results.
 */
#include "world/QXRayPicker.h"

#include "core/QXObjectVector.h"
#include "core/QXRay.h"
#include "core/QXTypeVector.h"
#include "core/QXVector4.h"
#include "model/QXObj3D.h"
#include "world/QXOctree.h"

namespace {

bool isOneOf(const QXObject* object, const QXTypeVector& types)
{
    for (const QXObject::Type* type : types.types()) {
        if (type && object->isTypeAs(type))
            return true;
    }
    return false;
}

}  // namespace

QXObj3D* QXRayPicker::intersectRay(QXDisplayContainer* root, const QXRay* ray, QXVector4* hit,
                                   const QXTypeVector* exclude, const QXTypeVector* include, QXObjectVector* results)
{
    if (!root || !ray || !hit || !root->isVisible() || !root->isTouchable())
        return nullptr;
    // If testing child 4 shrinks the list from 5 to 2, i passes 3 and 2 unread and resumes at 1.
    for (int i = root->numChildren() - 1; i >= 0; --i) {
        // A ray test may change the tree: never read past its end.
        if (i >= root->numChildren())
            continue;
        QXDisplayObject* child = root->getChildAt(i);
        if (!child || !child->isVisible() || !child->isTouchable())
            continue;
        if (auto* octree = dynamic_cast<QXOctree*>(child)) {
            if (!octree->intersectRay(*ray, *hit))
                continue;
        } else if (auto* object = dynamic_cast<QXObj3D*>(child)) {
            // A null include admits every object, an empty one admits none.
            const bool candidate = !include || isOneOf(object, *include);
            if (candidate && !(exclude && isOneOf(object, *exclude)) && object->intersectRay(*ray, hit)) {
                if (!results)
                    return object;
                results->push(object);
            }
        }
        if (auto* container = dynamic_cast<QXDisplayContainer*>(child)) {
            // Non-null only without results, where the first hit ends every level at once.
            if (QXObj3D* found = intersectRay(container, ray, hit, exclude, include, results))
                return found;
        }
    }
    return nullptr;
}
