#pragma once

#include <string>

class QXDisplayContainer;
struct QXMatrix3D;
class QXObj3D;
struct QXUVTransform;

// What an entity particle system does to the objects its particles drive:
// models (QXEntity) and effects (QXEffectSystem), made, restarted, paused
// and given back here, through the pools the characters use too.
namespace particle_entity {

// A model loading url (with its animation set), or an effect loading it;
// null when none can be made (no effect maker is installed).
QXObj3D* make(const std::string& url, bool mesh);
bool isModel(const QXObj3D* object);
// A model's current animation from its first frame; an effect replayed.
void restart(QXObj3D* object);
// A model's animation paused or resumed; an effect marked paused with its
// particle systems, or resumed.
void setPaused(QXObj3D* object, bool paused);
// The model draws with the particle's texture window.
void setTextureWindow(QXObj3D* object, const QXUVTransform& window);
// Samples the model's ribbon trails with its transform under the world
// matrix of the system.
void updateRibbons(QXObj3D* object, const QXMatrix3D& systemWorld);
// Out of its parent with dispose, then deleted at the end of the frame.
void giveBack(QXObj3D* object);

}  // namespace particle_entity
