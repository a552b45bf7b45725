#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "bindings/display/DisplayClassesSupport.h"
#include "core/QXAxisBox.h"
#include "core/QXBoundBox.h"
#include "core/QXByteArray.h"
#include "core/QXColor.h"
#include "core/QXMatrix3D.h"
#include "core/QXStringVector.h"
#include "core/QXVector3.h"
#include "display/QXImage3D.h"
#include "model/QXAnimation.h"
#include "model/QXAnimationBind.h"
#include "model/QXAnimationSet.h"
#include "model/QXMesh.h"
#include "model/QXMovable.h"
#include "model/QXObj3D.h"
#include "model/QXSkeleton.h"
#include "model/QXSprite3D.h"

// Members of the model classes written by hand, named as the script sees
// them. Values pushed by address into an engine object (colours, boxes,
// matrices, an animation set's records) are cleared when their owner is
// deleted, so a kept value raises an error instead of reading freed memory.
namespace modelapi {

template <class T>
T* tracked(QXObject* owner, T* address, const char* rootType)
{
    if (owner && address)
        displayapi::trackRecord(owner, address, rootType);
    return address;
}

// --- QXObj3D ---

inline QXMatrix3D* getWorldMatrix(QXObj3D* self)
{
    return tracked(self, &self->getWorldMatrix(), "QXMatrix3D");
}

inline int getIntData(QXObj3D* self, std::string& name)
{
    return self->getIntData(name);
}

// The parent adopts the object: one made by new_local is no longer the
// collector's to delete while the display tree holds it. A parent that
// refused the child (an index outside its list, the object itself or one of
// its ancestors, the depth bound) adopts nothing: the collector keeps it.
inline void adoptedBy(QXObj3D* self, QXDisplayContainer* parent)
{
    if (parent && self->getParent() == parent)
        ScriptObjectTracker::adopt(ScriptHost::state(), self);
}

inline void setBindParent(QXObj3D* self, QXDisplayContainer* parent)
{
    self->setBindParent(parent, "", -1);
    adoptedBy(self, parent);
}

inline void setBindParent(QXObj3D* self, QXDisplayContainer* parent, std::string& bone, int index)
{
    self->setBindParent(parent, bone, index);
    adoptedBy(self, parent);
}

inline unsigned int getColorRGB(QXObj3D* self)
{
    return self->getColor().toRGB();
}

inline QXColor* getColor(QXObj3D* self)
{
    return tracked(self, &self->getColor(), "QXColor");
}

inline void setColorRGB(QXObj3D* self, unsigned int rgb)
{
    self->setColorRGB(rgb);
}

inline QXAxisBox* getAxisBox(QXObj3D* self)
{
    return tracked(self, &self->getAxisBox(), "QXAxisBox");
}

inline QXBoundBox* getBoundBox(QXObj3D* self)
{
    return tracked(self, &self->getBoundBox(), "QXBoundBox");
}

// --- QXImage3D ---

inline QXVector3* getPosition(QXImage3D* self)
{
    return tracked(self, &self->getPosition(), "QXVector3");
}

// --- QXMovable ---

inline QXMesh* getMesh(QXMovable* self)
{
    QXMesh* mesh = self->getMesh();
    return tracked(mesh, mesh, "QXMesh");
}

inline QXSkeleton* getSkeleton(QXMovable* self)
{
    QXSkeleton* skeleton = self->getSkeleton();
    return tracked(skeleton, skeleton, "QXSkeleton");
}

inline QXAnimationSet* getAnimSet(QXMovable* self)
{
    QXAnimationSet* set = self->getAnimSet();
    return tracked(set, set, "QXAnimationSet");
}

inline float getHitpointTime(QXMovable* self, int index)
{
    return self->getHitpointTime(index);
}

// Without an animation set the frame stays as it is.
inline void setFrameID(QXMovable* self, int frame)
{
    if (!self->getAnimSet())
        return;
    self->animState.frame = static_cast<uint32_t>(frame);
    self->setFrameID(frame);
}

inline void setAnimName(QXMovable* self, std::string& name)
{
    self->setAnimName(name, "", false, false, false, false);
}

inline void setAnimName(QXMovable* self, std::string& name, std::string& nextName, bool playOnce, bool replay,
                        bool hold, bool fromHitpoint)
{
    self->setAnimName(name, nextName, playOnce, replay, hold, fromHitpoint);
}

// --- QXAnimationBind ---

inline QXVector3* getPosition(QXAnimationBind* self)
{
    return tracked(self->owner.get(), &self->position, "QXVector3");
}

inline QXVector3* getRotation(QXAnimationBind* self)
{
    return tracked(self->owner.get(), &self->rotation, "QXVector3");
}

// --- QXAnimationSet ---
// The set's records live as long as the set; values of them are cleared
// with it.

inline QXVector3* getBindPosition(QXAnimationSet* self)
{
    return tracked(self, &self->getBindPosition(), "QXVector3");
}

inline QXVector3* getHitPos(QXAnimationSet* self)
{
    return tracked(self, &self->getHitPos(), "QXVector3");
}

inline QXVector3* getHurtPos(QXAnimationSet* self)
{
    return tracked(self, &self->getHurtPos(), "QXVector3");
}

inline QXStringVector* getAnimList(QXAnimationSet* self)
{
    return tracked(self, &self->getAnimList(), "QXStringVector");
}

inline QXAnimationBind* addAnimBind(QXAnimationSet* self, std::string& name, std::string& bone, float x, float y,
                                    float z, float rx, float ry, float rz)
{
    return tracked(self, self->addAnimBind(name, bone, x, y, z, rx, ry, rz), "QXAnimationBind");
}

inline QXAnimationBind* getAnimBind(QXAnimationSet* self, std::string& name)
{
    return tracked(self, self->getAnimBind(name), "QXAnimationBind");
}

inline QXAnimation* addAnim(QXAnimationSet* self, std::string& name, std::string& skeletonFile, bool reversePlay,
                            float frameSpeed, unsigned int frameStart, unsigned int frameEnd)
{
    return tracked(self, self->addAnim(name, skeletonFile, reversePlay, frameSpeed, frameStart, frameEnd),
                   "QXAnimation");
}

inline QXAnimation* getAnim(QXAnimationSet* self, std::string& name)
{
    return tracked(self, self->getAnim(name), "QXAnimation");
}

// The record goes with its entry: a script value of it raises an error from
// now on instead of reading freed memory.
inline void removeAnim(QXAnimationSet* self, std::string& name)
{
    if (QXAnimation* record = self->getAnim(name))
        displayapi::forgetRecord(self, record);
    self->removeAnim(name);
}

inline void changeAnimName(QXAnimationSet* self, std::string& oldName, std::string& newName)
{
    self->changeAnimName(oldName, newName);
}

inline int getHitpointCount(QXAnimationSet* self, std::string& name)
{
    return self->getHitpointCount(name);
}

inline float getHitpointTime(QXAnimationSet* self, std::string& name, int index)
{
    return self->getHitpointTime(name, index);
}

inline float getTotalTime(QXAnimationSet* self, std::string& name)
{
    return self->getTotalTime(name);
}

inline float getCurrTime(QXAnimationSet* self, std::string& name, int frame)
{
    return self->getCurrTime(name, frame);
}

inline int getStartFrame(QXAnimationSet* self, std::string& name)
{
    return self->getStartFrame(name);
}

inline int getTotalFrame(QXAnimationSet* self, std::string& name)
{
    return self->getTotalFrame(name);
}

inline int getTimeFrameID(QXAnimationSet* self, std::string& name, float seconds)
{
    return self->getTimeFrameID(name, seconds);
}

}  // namespace modelapi
