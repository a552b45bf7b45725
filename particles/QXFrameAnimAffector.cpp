#include "particles/QXFrameAnimAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXFrameAnimAffector, QXParticleAffector)

void QXFrameAnimAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXFrameAnim*>(controller);
    node->writeInt("total_width", k->total_width);
    node->writeInt("total_height", k->total_height);
    node->writeInt("total_frame", k->total_frame);
    node->writeInt("frame_id_min", k->frame_id_min);
    node->writeInt("frame_id_max", k->frame_id_max);
    node->writeNumber("velocity_min", k->velocity_min);
    node->writeNumber("velocity_max", k->velocity_max);
    node->writeInt("playonce", k->playonce ? 1 : 0);
}

QXController* QXFrameAnimAffector::readController(QXXML* node)
{
    auto* k = new QXFrameAnim();
    k->total_width = node->readInt("total_width");
    k->total_height = node->readInt("total_height");
    k->total_frame = node->readInt("total_frame");
    if (k->total_frame < 1)
        k->total_frame = 1;
    k->frame_id_min = node->readInt("frame_id_min");
    k->frame_id_max = node->readInt("frame_id_max");
    k->velocity_min = node->readNumber("velocity_min");
    k->velocity_max = node->readNumber("velocity_max");
    k->playonce = node->readInt("playonce") == 1;
    return k;
}

QXController* QXFrameAnimAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    // Frames do not blend: the earlier key holds.
    return earlier;
}

void QXFrameAnimAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXFrameAnim*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    if (particle->framePos == -1.0f) {
        particle->framePos = randomRange(static_cast<float>(k->frame_id_min), static_cast<float>(k->frame_id_max));
        particle->frameSpeed = randomRange(k->velocity_min, k->velocity_max);
    }
    // An atlas without columns or rows (a file without "total_width" reads
    // 0) is one cell wide or high, and a script may store any frame count.
    const int columns = k->total_width < 1 ? 1 : k->total_width;
    const int rows = k->total_height < 1 ? 1 : k->total_height;
    const float frames = static_cast<float>(k->total_frame < 1 ? 1 : k->total_frame);
    float pos = particle->framePos + system->mStepTime * particle->frameSpeed;
    if (!std::isfinite(pos))
        pos = 0.0f;
    if (pos >= frames)
        pos = k->playonce ? frames - 1.0f : std::fmod(pos, frames);
    particle->framePos = pos;
    // Below 0 the position stays, and its cell is found by the same
    // truncating division as any other (a negative column and row); the
    // clamp only keeps the integer defined.
    const int frame = static_cast<int>(std::fmin(std::fmax(pos, -2147483520.0f), 2147483520.0f));
    const int column = frame % columns;
    const int row = frame / columns;
    if (!particle->uvRect)
        particle->uvRect = std::make_unique<QXUVTransform>();
    QXUVTransform& uv = *particle->uvRect;
    uv.uStart = static_cast<float>(column) / static_cast<float>(columns);
    uv.uEnd = uv.uStart + 1.0f / static_cast<float>(columns);
    uv.vStart = static_cast<float>(row) / static_cast<float>(rows);
    uv.vEnd = uv.vStart + 1.0f / static_cast<float>(rows);
}
