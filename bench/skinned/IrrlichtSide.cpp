// The reference: Irrlicht 1.8 drawing the same crowd from an ISkinnedMesh
// built in code: the tube as one mesh buffer, the chain as eight joints
// (each offset from its parent along the tube, a position and a rotation
// key at each of the 41 frames) and the same two weights per vertex. Every
// character is an animated mesh scene node sharing the mesh, set to its
// frame each frame; Irrlicht skins in software (its default: the mesh's
// hardware skinning flag is off and 1.8's OpenGL driver has no skinning
// shader), re-skinning the shared buffer for every node it draws.
// Irrlicht is Y-up: the engine's (x, y, z) is Irrlicht's (x, z, y).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <irrlicht.h>

#include <cmath>
#include <vector>

#include "bench/skinned/SkinnedModel.h"
#include "bench/skinned/SkinnedSides.h"

namespace skinned {

namespace {

using namespace irr;

core::vector3df toIrrlicht(float x, float y, float z)
{
    return core::vector3df(x, z, y);
}

scene::ISkinnedMesh* buildMesh(scene::ISceneManager* scene)
{
    scene::ISkinnedMesh* mesh = scene->createSkinnedMesh();
    scene::SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
    const std::vector<Vertex> vertices = tubeVertices();
    for (const Vertex& v : vertices) {
        buffer->Vertices_Standard.push_back(video::S3DVertex(
            toIrrlicht(v.position[0], v.position[1], v.position[2]), toIrrlicht(v.normal[0], v.normal[1], v.normal[2]),
            video::SColor(255, 255, 255, 255), core::vector2df(v.uv[0], v.uv[1])));
    }
    // The engine's frame is right-handed and Irrlicht's left-handed: the
    // mirrored tube keeps its faces outward with the winding turned.
    const std::vector<uint16_t> indices = tubeIndices();
    for (size_t i = 0; i < indices.size(); i += 3) {
        buffer->Indices.push_back(indices[i]);
        buffer->Indices.push_back(indices[i + 2]);
        buffer->Indices.push_back(indices[i + 1]);
    }
    buffer->recalculateBoundingBox();

    scene::ISkinnedMesh::SJoint* parent = nullptr;
    for (int bone = 0; bone < kBones; ++bone) {
        scene::ISkinnedMesh::SJoint* joint = mesh->addJoint(parent);
        const float offset = bone == 0 ? jointX(0) : jointX(bone) - jointX(bone - 1);
        joint->LocalMatrix.setTranslation(toIrrlicht(offset, 0, 0));
        for (int f = 0; f < kFrames; ++f) {
            scene::ISkinnedMesh::SPositionKey* position = mesh->addPositionKey(joint);
            position->frame = static_cast<f32>(f);
            position->position = toIrrlicht(offset, 0, 0);
            scene::ISkinnedMesh::SRotationKey* rotation = mesh->addRotationKey(joint);
            rotation->frame = static_cast<f32>(f);
            // Irrlicht builds the joint's matrix from the transposed
            // quaternion; the mirror turns the sense once more.
            rotation->rotation.fromAngleAxis(jointDegrees(bone, f) * core::DEGTORAD, core::vector3df(0, 1, 0));
        }
        for (size_t v = 0; v < vertices.size(); ++v) {
            for (int i = 0; i < 2; ++i) {
                if (vertices[v].bones[i] != bone || vertices[v].weights[i] <= 0.0f)
                    continue;
                scene::ISkinnedMesh::SWeight* weight = mesh->addWeight(joint);
                weight->buffer_id = 0;
                weight->vertex_id = static_cast<u32>(v);
                weight->strength = vertices[v].weights[i];
            }
        }
        parent = joint;
    }
    mesh->setHardwareSkinning(false);
    mesh->finalize();
    return mesh;
}

// Largest distance between Irrlicht's skinned tube at a frame and the
// reference pose.
double poseError(scene::ISkinnedMesh* mesh, int frame)
{
    mesh->animateMesh(static_cast<f32>(frame), 1.0f);
    mesh->skinMesh();
    const std::vector<Vertex> vertices = tubeVertices();
    const std::vector<float> rows = boneRows(frame);
    auto* buffer = static_cast<scene::SSkinMeshBuffer*>(mesh->getMeshBuffer(0));
    double worst = 0.0;
    for (size_t v = 0; v < vertices.size(); ++v) {
        float p[3];
        skinVertex(vertices[v], rows, p);
        const core::vector3df d = buffer->Vertices_Standard[v].Pos - toIrrlicht(p[0], p[1], p[2]);
        worst = std::max(worst, static_cast<double>(d.getLength()));
    }
    return worst;
}

}  // namespace

SideResult runIrrlicht(int warm, int frames)
{
    SideResult result;
    SIrrlichtCreationParameters parameters;
    parameters.DriverType = video::EDT_OPENGL;
    parameters.WindowSize = core::dimension2du(kWidth, kHeight);
    parameters.Bits = 24;
    parameters.ZBufferBits = 24;
    parameters.Vsync = false;
    parameters.Doublebuffer = true;
    parameters.LoggingLevel = ELL_NONE;
    IrrlichtDevice* device = createDeviceEx(parameters);
    if (!device) {
        result.note = "Irrlicht could not open its OpenGL device";
        return result;
    }
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* scene = device->getSceneManager();

    video::ITexture* texture = driver->addTexture(core::dimension2du(4, 4), "tube", video::ECF_A8R8G8B8);
    if (auto* texels = static_cast<u32*>(texture->lock())) {
        for (int i = 0; i < 16; ++i)
            texels[i] = video::SColor(255, 60, 160, 220).color;
        texture->unlock();
    }
    scene::ISkinnedMesh* mesh = buildMesh(scene);
    result.poseError = std::max(poseError(mesh, 7), poseError(mesh, 23));

    std::vector<scene::IAnimatedMeshSceneNode*> nodes;
    for (int i = 0; i < kCharacters; ++i) {
        float x = 0, y = 0;
        placement(i, &x, &y);
        scene::IAnimatedMeshSceneNode* node = scene->addAnimatedMeshSceneNode(mesh, nullptr, -1, toIrrlicht(x, y, 0));
        node->setMaterialFlag(video::EMF_LIGHTING, false);
        node->setMaterialTexture(0, texture);
        node->setFrameLoop(0, kFrames - 1);
        node->setAnimationSpeed(0.0f);
        node->setLoopMode(true);
        nodes.push_back(node);
    }
    scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, toIrrlicht(kEye[0], kEye[1], kEye[2]),
                                                                toIrrlicht(kTarget[0], kTarget[1], kTarget[2]));
    camera->setFOV(kFovDegrees * core::DEGTORAD);
    camera->setAspectRatio(static_cast<f32>(kWidth) / kHeight);
    camera->setNearValue(kNear);
    camera->setFarValue(kFar);

    auto frame = [&](int tick, bool swap) {
        device->run();
        for (int i = 0; i < kCharacters; ++i)
            nodes[static_cast<size_t>(i)]->setCurrentFrame(static_cast<f32>((tick + i) % kFrames));
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        scene->drawAll();
        if (swap) {
            driver->endScene();
            glFinish();
        }
    };
    int tick = 0;
    timeFrames(
        warm, frames, [&] { frame(tick++, true); }, &result);
    frame(tick, false);
    glFinish();
    std::vector<unsigned char> pixels(4 * static_cast<size_t>(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    driver->endScene();
    result.covered = coveredShare(pixels.data(), kWidth * kHeight);
    result.ok = true;
    result.note = "software skinning (Irrlicht's default)";
    mesh->drop();
    device->drop();
    return result;
}

}  // namespace skinned
