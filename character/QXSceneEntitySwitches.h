#pragma once

#include <string>

// The switches of a mesh entity that a scene object drives. Entities
// implement it; a 3D object without it takes only the generic part of a
// scene object's update (name, transform, colour, "type", touchable).
class QXSceneEntitySwitches {
public:
    virtual ~QXSceneEntitySwitches() = default;
    virtual void setLighting(bool on) = 0;
    // Whether the camera lamp and fog reach the entity.
    virtual void setCameraLamp(bool on) = 0;
    virtual void setShowShadow(bool on) = 0;
    // Whether the main pass darkens the entity by the shadow map.
    virtual void setReceiveShadow(bool on) = 0;
    virtual void setSpecular(bool on) = 0;
    // Whether the entity is drawn into the reflection map.
    virtual void setReflection(bool on) = 0;
    virtual void setSkin(int id, const std::string& material) = 0;
    // Four comma-separated numbers; all zero or anything else removes it.
    virtual void setUVtransform(const std::string& values) = 0;
};
