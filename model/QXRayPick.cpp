/*
 * Walks a display tree depth first, from the last child to the first, and tests the admitted 3D
 * objects against one ray. A single Pick carries the ray, the filters and the outputs through the
 * recursion. Without a result list the walk stops at the first hit in tree order, which need not
 * be the nearest along the ray; with a list it runs to the end.
 */
#include "model/QXRayPick.h"

#include "core/QXObjectVector.h"
#include "core/QXRay.h"
#include "core/QXTypeVector.h"
#include "core/QXVector4.h"
#include "display/QXDisplayContainer.h"
#include "model/QXObj3D.h"

namespace {

struct Pick {
    const QXRay& ray;
    QXVector4& hit;
    const QXTypeVector* skipTypes;
    const QXTypeVector* onlyTypes;
    QXObjectVector* results;

    bool admits(const QXObj3D& object) const
    {
        const QXObject::Type* type = object.getType();
        // The skip list is asked first, so a type matched by both lists is left out.
        if (skipTypes && skipTypes->containsChainOf(type))
            return false;
        return !onlyTypes || onlyTypes->containsChainOf(type);
    }

    // True once the walk has its answer (never while results are gathered).
    bool visit(QXDisplayObject& object, QXObj3D*& found)
    {
        if (!object.isVisible())
            return false;
        // Children are visited before this object's own type filter, so a container that is
        // filtered out can still yield a child.
        if (auto* container = dynamic_cast<QXDisplayContainer*>(&object)) {
            for (int i = container->numChildren() - 1; i >= 0; --i) {
                QXDisplayObject* child = container->getChildAt(i);
                if (child && visit(*child, found))
                    return true;
            }
        }
        auto* candidate = dynamic_cast<QXObj3D*>(&object);
        if (!candidate || !admits(*candidate))
            return false;
        // Tested into a local, so whatever a failed test leaves there never reaches the caller.
        QXVector4 result;
        if (!candidate->intersectRay(ray, &result))
            return false;
        // While gathering, each hit overwrites the one before, so in the end hit describes the
        // last object pushed.
        hit = result;
        if (results) {
            results->push(candidate);
            return false;
        }
        found = candidate;
        return true;
    }
};

}  // namespace

QXObj3D* QXRayPick::intersectRay(QXDisplayContainer* container, const QXRay* ray, QXVector4* hit,
                                 const QXTypeVector* skipTypes, const QXTypeVector* onlyTypes, QXObjectVector* results)
{
    if (!container || !ray || !hit)
        return nullptr;
    Pick pick{*ray, *hit, skipTypes, onlyTypes, results};
    QXObj3D* found = nullptr;
    // The container itself takes part only through its children.
    for (int i = container->numChildren() - 1; i >= 0; --i) {
        QXDisplayObject* child = container->getChildAt(i);
        if (child && pick.visit(*child, found))
            break;
    }
    return results ? nullptr : found;
}
