#pragma once

#include <vector>

#include "core/QXColor.h"
#include "core/QXMatrix3D.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"

class QXMesh;
class QXObj3D;
class QXRenderChunk;
class QXSkeleton;
class QXTexture;

// One earlier pose of a ghosted entity: where it stood and what it showed.
struct QXGhostPose {
    QXMatrix3D matrix;
    QXSkeleton* skeleton = nullptr;
    int frame = 0;
};

// The switches of a particle system that holds the entity.
struct QXParticleParentSwitches {
    bool multiply = false;
    bool additive = false;
    bool warp = false;
    bool wrap = true;
    QXTexture* overrideTexture = nullptr;
};

// What an entity hands the mesh passes and the entity draw: its 3D object
// (world matrix, tint, boxes), its model and pose, its render chunks and its
// render switches, plus what its parent is. The entity owns this state and
// keeps it current; the draws read it and write back only the world matrix,
// the stale bound box, the bone data of the render chunks and the flags the
// draws own (frameReady of an avatar, the hit flag's end).
struct QXEntityDrawState {
    // The entity as a 3D object; null draws nothing.
    QXWeakRef<QXObj3D> object;

    QXMesh* mesh = nullptr;
    QXSkeleton* skeleton = nullptr;
    int frame = 0;
    // The pose before the last animation switch, cross-faded for 150 ms.
    QXSkeleton* prevSkeleton = nullptr;
    int prevFrame = 0;
    int blendStartTime = 0;
    std::vector<QXRenderChunk*> renderChunks;

    bool frameReady = true;
    bool showShadow = false;
    bool showGlow = false;
    bool showEdge = false;
    bool showGhost = false;
    bool showGray = false;
    bool drawBody = true;
    bool depthTest = true;
    bool depthWrite = true;
    bool lighting = true;
    bool specular = false;
    bool receiveShadow = false;
    bool acceptFogLamp = true;
    bool openReflection = false;
    bool useLightMap = false;
    bool hasLampLight = false;
    QXColor lampLight;
    std::vector<QXGhostPose> ghostHistory;
    QXColor ghostColor;
    // 0 none, 1 in, 2 out.
    int patchMode = 0;
    int patchCount = 0;
    int patchTotal = 0;
    QXColor patchColor;
    float patchParam1 = 0.0f;
    float patchParam2 = 0.0f;
    bool flowOn = false;
    bool flowCylinder = false;
    float flowSpeedX = 0.0f;
    float flowSpeedY = 0.0f;
    float flowPulse = 0.0f;
    float flowPulseRate = 0.0f;
    QXColor flowColor{1.0f, 1.0f, 1.0f, 1.0f};
    QXTexture* flowTexture1 = nullptr;
    QXTexture* flowTexture2 = nullptr;
    QXColor grayColor;
    // A UV transform's four floats, used when hasUVTransform.
    bool hasUVTransform = false;
    float uvTransform[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    QXColor specularColor{1.0f, 1.0f, 1.0f, 1.0f};
    float specularPower = 16.0f;
    float specularScale = 1.0f;
    QXTexture* skinTexture = nullptr;
    QXTexture* ribbonTexture = nullptr;
    QXColor ribbonColor{1.0f, 1.0f, 1.0f, 1.0f};

    // The loading placeholder's reveal (a default entity's loadingProgress).
    bool isPlaceholder = false;
    float loadingProgress = 0.0f;

    // What the parent is, each true for derived kinds too.
    bool parentIsEntity = false;
    bool parentIsAvatar = false;
    bool parentIsParticleSystem = false;
    // The parent is exactly a role (not a subclass) with its bound box shown.
    bool parentRoleShowsBounds = false;
    // Set when ribbon trails are reset; the entity draw clears it.
    bool ribbonsStopped = false;
    // The avatar parent's hit flag (set by a hit, cleared by its render).
    bool parentHit = false;
    // The avatar parent's box for cylindrical flow coordinates; the entity's
    // own when null.
    QXObj3D* flowBoxOwner = nullptr;
    QXParticleParentSwitches particle;
};
