#include "particles/QXTransformAffector.h"

#include <memory>

#include "core/QXUtils.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXTransformAffector, QXParticleAffector)

namespace {

// The first three columns, each from top to bottom (row vectors,
// translation in row 3).
int matrixIndex(int piece)
{
    const int column = piece / 4;
    const int row = piece % 4;
    return row * 4 + column;
}

// What a key without a matrix stands for: scale, turns about x, y, z, move.
QXMatrix3D composeKey(const QXTransform& key)
{
    QXMatrix3D m;
    m.appendScale(key.scale.x, key.scale.y, key.scale.z);
    m.appendRotation(key.rotate.x, &QXVector3::X_AXIS);
    m.appendRotation(key.rotate.y, &QXVector3::Y_AXIS);
    m.appendRotation(key.rotate.z, &QXVector3::Z_AXIS);
    m.appendTranslation(key.position.x, key.position.y, key.position.z);
    return m;
}

}  // namespace

QXTransformAffector::QXTransformAffector()
{
    particle_life = false;
}

void QXTransformAffector::writeXML(QXXML* node)
{
    node->writeInt("use_matrix", use_matrix ? 1 : 0);
    QXParticleAffector::writeXML(node);
}

void QXTransformAffector::readXML(QXXML* node)
{
    use_matrix = node->readInt("use_matrix") == 1;
    QXParticleAffector::readXML(node);
}

void QXTransformAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* key = static_cast<const QXTransform*>(controller);
    if (use_matrix) {
        // A key a script added (it has no matrix) is written as the matrix
        // its position, rotation and scale make.
        const QXMatrix3D m = key->matrix ? *key->matrix : composeKey(*key);
        float pieces[12];
        for (int i = 0; i < 12; ++i)
            pieces[i] = m.m[matrixIndex(i)];
        node->write("matrix", particlexml::joinText(pieces, 12));
        return;
    }
    particlexml::writeVectorText(node, "position", key->position);
    particlexml::writeVectorText(node, "rotate", key->rotate);
    particlexml::writeVectorText(node, "scale", key->scale);
}

QXController* QXTransformAffector::readController(QXXML* node)
{
    auto* key = new QXTransform();
    if (use_matrix) {
        if (particlexml::hasChild(node, "matrix")) {
            float pieces[12];
            particlexml::parseNumbers(node->read("matrix"), pieces, 12);
            key->matrix = std::make_unique<QXMatrix3D>();
            for (int i = 0; i < 12; ++i)
                key->matrix->m[matrixIndex(i)] = pieces[i];
        }
        return key;
    }
    particlexml::readVectorKeep(node, "position", key->position);
    particlexml::readVectorKeep(node, "rotate", key->rotate);
    particlexml::readVectorKeep(node, "scale", key->scale);
    return key;
}

QXController* QXTransformAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXTransform*>(earlier);
    const auto* b = static_cast<const QXTransform*>(later);
    auto mix = [factor](const QXVector3& p, const QXVector3& q) {
        return QXVector3(p.x + (q.x - p.x) * factor, p.y + (q.y - p.y) * factor, p.z + (q.z - p.z) * factor);
    };
    mBlend.position = mix(a->position, b->position);
    mBlend.rotate = mix(a->rotate, b->rotate);
    mBlend.scale = mix(a->scale, b->scale);
    return &mBlend;
}

void QXTransformAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* key = static_cast<QXTransform*>(findController(getRelativeTime(system, particle), particle));
    if (!key)
        return;
    if (particle) {
        particle->offset = key->position;
        particle->rotation = key->rotate;
        particle->scale = key->scale;
        return;
    }
    if (key->matrix) {
        // Compounding once per step would make the motion depend on the step
        // length (steps are longer below 30 frames a second), so the key is
        // applied once per 1/30 s of simulated time; the tolerance keeps the
        // steps of 1/30 s that float rounding makes a hair short at one each.
        mMatrixTime += system->mStepTime;
        int applications = 0;
        while (mMatrixTime >= kMatrixStep * 0.999f && applications < kMaxApplications) {
            mMatrixTime -= kMatrixStep;
            ++applications;
        }
        if (applications == kMaxApplications || mMatrixTime < 0.0f)
            mMatrixTime = 0.0f;
        if (applications == 0)
            return;
        system->transformChanged = true;
        system->QXSprite3D::getTransformMatrix();
        for (int i = 0; i < applications; ++i)
            system->transform.prepend(*key->matrix);
        return;
    }
    system->setPosition(key->position.x, key->position.y, key->position.z);
    system->setRotation(key->rotate.x, key->rotate.y, key->rotate.z);
    system->setScale(key->scale.x, key->scale.y, key->scale.z);
}
