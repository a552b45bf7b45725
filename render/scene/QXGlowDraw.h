#pragma once

class QXObject;
class QXRenderStateStack;
struct QXEntityDrawState;
struct QXGlowRecord;

// The map layer's glow step reaches the mesh passes here: a record names its
// entity as a plain object, so the model code that owns the entity classes
// says how to read an entity's draw state. The render-scene module installs
// the two draws as the glow list's.
namespace QXGlowDraw {

// Fills out for an entity and answers true; false for an object that is not
// one, whose record is then skipped.
using Describe = bool (*)(QXObject* object, QXEntityDrawState& out);
extern Describe sDescribe;

void drawGlow(QXObject* entity, QXRenderStateStack* stack, QXGlowRecord* record);
void drawGhost(QXObject* entity, QXRenderStateStack* stack, QXGlowRecord* record);

}  // namespace QXGlowDraw
