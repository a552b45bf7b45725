/*
 * Builds the one matrix a group's members share and clears stale entries from the list of members
 * still to be measured.
 */
#include "effects/QXParticleGroup.h"

#include <algorithm>

#include "core/QXUtils.h"
#include "particles/QXParticleSystem.h"

void QXParticleGroup::updateMatrix(bool keepIdentity)
{
    if (!matrix)
        matrix = std::make_unique<QXMatrix3D>();
    matrix->identity();
    const bool unitScale = scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f;
    // A single 0 drops the whole scale, so (2, 0, 2) leaves sizes unchanged instead of flattening
    // the members.
    if (!unitScale && scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f)
        matrix->appendScale(scale.x, scale.y, scale.z);
    QXVector3 xAxis(1.0f, 0.0f, 0.0f), yAxis(0.0f, 1.0f, 0.0f), zAxis(0.0f, 0.0f, 1.0f);
    if (rotate.x != 0.0f)
        matrix->appendRotation(rotate.x, &xAxis);
    if (rotate.y != 0.0f)
        matrix->appendRotation(rotate.y, &yAxis);
    if (rotate.z != 0.0f)
        matrix->appendRotation(rotate.z, &zAxis);
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)
        matrix->appendTranslation(offset.x, offset.y, offset.z);
    // Callers of getMatrix must expect null after a rebuild: it means there is nothing to apply.
    if (!keepIdentity && QXUtils::checkIdentityMatrix(*matrix))
        matrix.reset();
}

void QXParticleGroup::prune()
{
    // The dead reference is tested first, so contains is asked about living systems.
    pending.erase(
        std::remove_if(pending.begin(), pending.end(),
                       [&](const QXWeakRef<QXParticleSystem>& s) { return !s || !systems.contains(s.get()); }),
        pending.end());
}
