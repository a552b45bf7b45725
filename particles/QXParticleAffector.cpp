/*
 * Keeps an affector's keyframe records and picks the one that applies at a given moment.
 * getRelativeTime turns the age of a particle or system into a time from 0 to 1, and
 * findController answers it with a listed record, a blend from lerpController, or null. A record's
 * mHolder and its place in controllers change together, which lets listsController answer without
 * a search.
 */
#include "particles/QXParticleAffector.h"

#include <memory>
#include <typeinfo>

#include "core/QXLifetime.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXController.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXParticleAffector, QXObject)

QXController::~QXController()
{
    // A record deleted directly leaves its affector's list here, so no dead pointer stays listed.
    if (QXParticleAffector* holder = mHolder.untilFreed())
        holder->letGoController(this);
    deleteObservers().notify(this);
}

QXParticleAffector::~QXParticleAffector()
{
    leaveSystem();
    // The list is copied and emptied, and each holder cleared before its record is deleted.
    // Otherwise ~QXController would call back into letGoController on this affector during the
    // loop.
    const std::vector<QXController*> records = controllers.items();
    controllers.clear();
    for (QXController* controller : records) {
        controller->mHolder.reset();
        delete controller;
    }
}

void QXParticleAffector::detachForDelete()
{
    QXObject::detachForDelete();
    leaveSystem();
}

void QXParticleAffector::leaveSystem()
{
    if (QXParticleSystem* holder = mHolder.untilFreed())
        holder->letGoAffector(this);
}

void QXParticleAffector::writeXML(QXXML* node)
{
    node->writeInt("interpolation", interpolation ? 1 : 0);
    node->writeInt("particle_life", particle_life ? 1 : 0);
    node->writeInt("only_first", only_first ? 1 : 0);
    for (QXController* controller : controllers) {
        std::unique_ptr<QXXML> element(node->insert("controller"));
        if (!element)
            continue;
        element->setNumber("time", controller->time);
        writeController(element.get(), controller);
    }
}

void QXParticleAffector::readXML(QXXML* node)
{
    interpolation = particlexml::readFlag(node, "interpolation");
    particle_life = particlexml::readFlag(node, "particle_life");
    only_first = particlexml::readFlag(node, "only_first");
    std::unique_ptr<QXXML> element(node->element("controller"));
    for (; element && element->hasElement(); element->nextElement()) {
        QXController* controller = readController(element.get());
        if (!controller)
            continue;
        controller->time = element->getNumber("time");
        // Records join the list in file order, after those already there; nothing sorts them by
        // time.
        appendRead(controller);
    }
}

void QXParticleAffector::appendRead(QXController* controller)
{
    controller->mHolder = this;
    controllers.push_back(controller);
}

float QXParticleAffector::getRelativeTime(QXParticleSystem* system, QXParticle* particle)
{
    float r;
    // Age as a fraction: a total life of 4 with 3 left gives 0.25. The system's clock starts after
    // its delay: 7 elapsed, delay 2 and duration 10 give 0.5. A length of 0 gives 0 rather than a
    // division by zero.
    if (particle && particle_life)
        r = particle->totalLife > 0.0f ? (particle->totalLife - particle->life) / particle->totalLife : 0.0f;
    else
        r = system->durationTime > 0.0f ? (system->mElapsed - system->delayTime) / system->durationTime : 0.0f;
    if (r > 1.0f)
        r = 1.0f;
    if (r < 0.0f)
        r = 0.0f;
    return r;
}

// Relies on the records being in ascending time. Before the first key and after the last the
// result is null.
QXController* QXParticleAffector::findController(float t, QXParticle* particle)
{
    if (particle && only_first && !particle->born)
        return nullptr;
    QXController* previous = nullptr;
    for (QXController* controller : controllers) {
        const float ti = controller->time;
        // Without interpolation a key takes over only after its own time: with keys at 0 and 0.5,
        // a time of 0.5 still gives the first.
        if (ti == t)
            return interpolation || !previous ? controller : previous;
        if (ti > t) {
            if (!previous)
                return nullptr;
            const float before = previous->time;
            if (t > before) {
                if (!interpolation)
                    return previous;
                // Keys at 0.2 and 0.8 with a time of 0.5 give a factor of 0.5. The divisor is
                // above 0, because ti > t > before.
                return lerpController((t - before) / (ti - before), previous, controller);
            }
        }
        previous = controller;
    }
    return nullptr;
}

bool QXParticleAffector::acceptsController(const QXController& controller) const
{
    // A throwaway record shows the kind. typeid then asks for exactly the same type, so a type
    // derived from it is refused.
    const std::unique_ptr<QXController> own(newController());
    if (!own)
        return true;
    const QXController& mine = *own;
    return typeid(mine) == typeid(controller);
}

bool QXParticleAffector::addController(QXController* controller, int index)
{
    if (!controller)
        return false;
    // Asking the record, not searching the list, keeps adding n records
    // linear.
    if (listsController(controller))
        return true;
    // Every kind reads its records as its own layout: one of another layout
    // would be read past its end.
    if (!acceptsController(*controller) || index < -1 || index > getControllerCount())
        return false;
    // The previous owner must let go first: letGoController clears mHolder, and would wipe the new
    // owner if that were already set.
    if (QXParticleAffector* previous = controller->mHolder.untilFreed())
        previous->letGoController(controller);
    controller->mHolder = this;
    controllers.insert(index == -1 ? controllers.size() : static_cast<size_t>(index), controller);
    return true;
}

void QXParticleAffector::letGoController(QXController* controller)
{
    // The holder is cleared only when this list held the record, so one listed elsewhere keeps its
    // owner.
    if (controllers.erase(controller))
        controller->mHolder.reset();
}

bool QXParticleAffector::removeController(QXController* controller)
{
    if (!controllers.erase(controller))
        return false;
    controller->mHolder.reset();
    // Dead to scripts at once; the record itself goes once the engine has
    // left whatever it was doing.
    QXController::deleteObservers().notify(controller);
    // The record is already unlisted, so ~QXParticleAffector cannot delete it a second time.
    QXLifetime::later([controller] { delete controller; });
    return true;
}

bool QXParticleAffector::listsController(const QXController* controller) const
{
    return controller && controller->mHolder.untilFreed() == this;
}

int QXParticleAffector::getControllerIndex(const QXController* controller) const
{
    return static_cast<int>(controllers.indexOf(controller));
}

QXController* QXParticleAffector::getControllerAt(int index) const
{
    if (index < 0 || index >= getControllerCount())
        return nullptr;
    return controllers.at(static_cast<size_t>(index));
}
