#pragma once

#include <string>

class QXDisplayContainer;
class QXMatrix3D;
class QXObj3D;

// What an entity particle system does to the objects its particles drive:
// models (QXEntity) and effects (QXCharacterEffect), made, restarted,
// paused and given back here. Kept apart from the particle code because the
// particle and the model libraries each define their own texture-window
// record of the same name; no file may see both.
namespace particle_entity {

// A model loading url (with its animation set), or an effect loading it;
// null when none can be made (no effect maker is installed).
QXObj3D* make(const std::string& url, bool mesh);
bool isModel(const QXObj3D* object);
// A model's current animation from its first frame; an effect replayed.
void restart(QXObj3D* object);
// A model's animation paused or resumed; an effect's particle systems too.
void setPaused(QXObj3D* object, bool paused);
// The model's texture window: offset u, offset v, tile u, tile v.
void setTextureWindow(QXObj3D* object, float offsetU, float offsetV, float tileU, float tileV);
// Samples the model's ribbon trails with its transform under the world
// matrix of the system.
void updateRibbons(QXObj3D* object, const QXMatrix3D& systemWorld);
// Out of its parent with dispose, then deleted at the end of the frame.
void giveBack(QXObj3D* object);

}  // namespace particle_entity
