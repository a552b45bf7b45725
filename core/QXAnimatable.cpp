/*
 * Takes an animatable out of the scheduler, if there is one, both on detaching for deletion and on
 * destruction.
 */
#include "core/QXAnimatable.h"

#include "core/QXScheduler.h"

QX_DEFINE_TYPE(QXAnimatable, QXObject)

QXAnimatable::~QXAnimatable()
{
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->forget(this);
}

void QXAnimatable::detachForDelete()
{
    QXObject::detachForDelete();
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->forget(this);
}
