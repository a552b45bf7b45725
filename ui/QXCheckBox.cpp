#include "ui/QXCheckBox.h"

#include <vector>

#include "core/QXEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXUIEvent.h"
#include "core/QXXML.h"
#include "ui/QXItemSequence.h"

QX_DEFINE_TYPE_SIZED(QXCheckBox, QXComponent, 480)

QXCheckBox::~QXCheckBox()
{
    QXItemSequence::itemDeleted(this);
}

void QXCheckBox::detachForDelete()
{
    // Dead to scripts from now on: the lists close up over it at once.
    QXItemSequence::itemDeleted(this);
    QXComponent::detachForDelete();
}

void QXCheckBox::applyStateSkin(int state)
{
    if (mSelected)
        QXComponent::applyStateSkin(STATE_PRESSED);
    else
        QXComponent::applyStateSkin(state == STATE_PRESSED ? STATE_HOVER : state);
}

void QXCheckBox::setSelected(bool on)
{
    if (on == mSelected)
        return;
    mSelected = on;
    // The lists holding it know before any listener hears of it.
    QXItemSequence::selectionChanged(this);
    applyStateSkin(mState);
    QXEvent event(this, QXUIEvent::CHANGE);
    dispatch(&event);
}

void QXCheckBox::setGroupSelected(bool on)
{
    if (mGroupID == 0 || !parent)
        return;
    QXWeakRef<QXCheckBox> self(this);
    // A CHANGE listener may add or remove siblings: the boxes are taken
    // first and each is looked at only while it lives.
    std::vector<QXWeakRef<QXCheckBox>> siblings;
    for (QXDisplayObject* child : parent->children) {
        auto* box = dynamic_cast<QXCheckBox*>(child);
        if (box && box != this && box->mGroupID == mGroupID)
            siblings.emplace_back(box);
    }
    for (auto& weak : siblings) {
        QXCheckBox* box = weak.get();
        if (box && box->mSelected && box->mGroupID == mGroupID)
            box->setSelected(false);
    }
    if (self)
        setSelected(on);
}

void QXCheckBox::onClick(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXCheckBox> self(this);
    if (mGroupID != 0)
        setGroupSelected(true);
    else
        setSelected(!mSelected);
    if (!self)
        return;
    QXComponent::onClick(event, point);
}

void QXCheckBox::saveXML(QXXML* xml)
{
    if (!xml)
        return;
    xml->setInt("groupID", mGroupID);
    QXComponent::saveXML(xml);
}

bool QXCheckBox::initWithXML(QXXML* xml)
{
    if (!xml)
        return true;
    mGroupID = xml->getInt("groupID");
    return QXComponent::initWithXML(xml);
}

bool QXCheckBox::copyFrom(QXComponent* other)
{
    if (other && other->isTypeAs(&QXCheckBox::sType))
        mGroupID = static_cast<QXCheckBox*>(other)->mGroupID;
    return QXComponent::copyFrom(other);
}
