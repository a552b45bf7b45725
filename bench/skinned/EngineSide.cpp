// The engine's side: the tube and the chain written as the engine's model
// files (a one-chunk mesh with the eight bones as its palette, a skeleton of
// eight bones holding each frame's skinning transform), read by the model
// readers, and shown by 100 entities playing one looping animation on the
// engine's clock, each drawn through the entity draw and the mesh passes on
// the Direct3D 9 device over OpenGL.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "bench/skinned/SkinnedModel.h"
#include "bench/skinned/SkinnedSides.h"
#include "bench/support/BenchStage.h"
#include "character/QXEntity.h"
#include "core/QXByteArray.h"
#include "core/QXScheduler.h"
#include "core/QXVector3.h"
#include "display/QXRenderStateStack.h"
#include "model/QXAnimationSet.h"
#include "model/QXMesh.h"
#include "model/QXRenderChunk.h"
#include "model/QXSkeleton.h"
#include "render/QXBitmapData.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXTexture.h"
#include "render/d3d9/DirectX9Context.h"
#include "render/scene/QXChunkBones.h"

namespace skinned {

namespace {

// Rewrites the shared tube as a one-chunk mesh in the fixture's form. runEngine serialises it with
// writeMesh and loads it back through readWhole, so the engine's own reader supplies what is
// drawn.
modelfix::Mesh engineMesh()
{
    modelfix::Mesh mesh;
    // Three minimums, then three maximums. Each entity later merges the loaded mesh's box into its
    // own axisBox.
    const float box[6] = {-kRadius, -kLength, -kLength, 2 * kLength, kLength, kLength};
    std::copy(box, box + 6, mesh.box);
    modelfix::MeshChunk tube;
    tube.name = "tube";
    tube.texture = "tube.png";
    for (const Vertex& v : tubeVertices()) {
        tube.positions.insert(tube.positions.end(), v.position, v.position + 3);
        tube.normals.insert(tube.normals.end(), v.normal, v.normal + 3);
        tube.uv.insert(tube.uv.end(), v.uv, v.uv + 2);
        // Four bone slots go into one word. The tube uses two; the other two name bone 0 but carry
        // weight 0, so they add nothing.
        tube.boneIndices.push_back(modelfix::packBytes(v.bones[0], v.bones[1], 0, 0));
        // Weights become bytes that must total 255. Only the second is rounded and the first takes
        // the remainder: 0.5 gives 128 and 127, where rounding both halves would give 128 twice
        // and a sum of 256.
        const auto w1 = static_cast<uint8_t>(std::lround(v.weights[1] * 255.0f));
        tube.boneWeights.push_back(modelfix::packBytes(static_cast<uint8_t>(255 - w1), w1, 0, 0));
    }
    tube.indices = tubeIndices();
    tube.vertexCount = kVertices;
    tube.indexCount = static_cast<int32_t>(tube.indices.size());
    tube.paletteFlag = 2;
    // The identity palette makes a vertex's bone number equal to the skeleton's bone number. It
    // also keeps the chunk's rows in the same order as boneRows, which rowsError relies on when it
    // compares them element by element.
    for (uint32_t bone = 0; bone < kBones; ++bone)
        tube.palette.push_back(bone);
    mesh.chunks.push_back(tube);
    return mesh;
}

// Each bone's frames hold its skinning transform in the file's layout: the
// three rows of the 3 x 4 matrix.
modelfix::Skeleton engineSkeleton()
{
    modelfix::Skeleton skeleton;
    // boneRows yields all bones for one frame, while the skeleton wants all frames for one bone.
    // Every frame is computed once here and regrouped below.
    std::vector<std::vector<float>> rows;
    for (int f = 0; f < kFrames; ++f)
        rows.push_back(boneRows(f));
    for (int bone = 0; bone < kBones; ++bone) {
        modelfix::Bone b;
        b.name = "bone" + std::to_string(bone);
        // The bones form a chain: bone 3 names bone2 as its parent, and bone 0 is the root.
        b.parent = bone == 0 ? std::string() : "bone" + std::to_string(bone - 1);
        b.frameCount = kFrames;
        b.hasTransforms = true;
        b.transformKind = 0;
        for (int f = 0; f < kFrames; ++f) {
            // A frame's rows hold 12 floats per bone, one bone after another, so bone 2 starts at
            // element 24.
            const float* r = &rows[static_cast<size_t>(f)][12 * static_cast<size_t>(bone)];
            b.matrices.insert(b.matrices.end(), r, r + 12);
        }
        skeleton.bones.push_back(b);
    }
    return skeleton;
}

// Loads a model from memory by driving its reader by hand: the header first, then one loadStep
// after another until it reports itself loaded. The step limit turns a model that never finishes
// into a false return instead of an endless loop.
template <typename Model>
bool readWhole(Model& model, const std::string& data, const std::string& url)
{
    auto bytes = std::make_shared<QXByteArray>();
    bytes->writeBuff(data.data(), static_cast<uint32_t>(data.size()));
    // Reading has to begin at the first byte, so the position is set back after the write.
    bytes->setPosition(0);
    if (!model.readHeader(bytes, url, ""))
        return false;
    for (int i = 0; i < 100000 && !model.isLoaded(); ++i)
        model.loadStep();
    return model.isLoaded();
}

// Largest difference between the skin rows the engine hands its program at
// a frame and the reference rows.
double rowsError(QXMesh& mesh, QXSkeleton& skeleton, int frame)
{
    const std::vector<float>* rows = QXChunkBones::getSkinMatrices(mesh.chunks[0], &skeleton, frame);
    const std::vector<float> reference = boneRows(frame);
    // Missing rows or a different count cannot be compared, so they report an error far too large
    // to pass for rounding.
    if (!rows || rows->size() != reference.size())
        return 1e9;
    double worst = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs((*rows)[i] - reference[i])));
    return worst;
}

}  // namespace

// Loads the models, checks their poses, sets up the crowd, times the frames and then measures one
// extra picture. An early return leaves its reason in note; ok is set to true only once everything
// has run.
SideResult runEngine(int warm, int frames)
{
    SideResult result;
    BenchStage bench;
    if (!bench.open("skinned engine", kWidth, kHeight)) {
        result.note = "no window";
        return result;
    }
    SDL_ShowWindow(bench.window.getWindow());
    DirectX9Context* context = bench.context;

    auto mesh = std::make_unique<QXMesh>();
    auto skeleton = std::make_unique<QXSkeleton>();
    if (!readWhole(*mesh, modelfix::writeMesh(engineMesh()), "m/tube.mesh") ||
        !readWhole(*skeleton, modelfix::writeSkeleton(engineSkeleton()), "m/tubehero.skeleton")) {
        result.note = "the model did not load";
        return result;
    }
    // Two separate frames are checked, and the worse of them is reported.
    result.poseError = std::max(rowsError(*mesh, *skeleton, 7), rowsError(*mesh, *skeleton, 23));
    QXBitmapData pixels(4, 4);
    // 0x3C, 0xA0 and 0xDC are 60, 160 and 220, the same opaque colour the floor puts in its
    // texels.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.setPixel(x, y, 0xFF3CA0DCu);
    std::unique_ptr<QXTexture> texture(context->createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, &pixels));
    QXAnimationSet set;
    // Frames count from zero, so the last one is kFrames - 1: frame 40 of 41.
    set.addAnim("swing", "hero", false, 1.0f, 0, kFrames - 1);
    set.animList.push("swing");
    set.firstAnimName = "swing";

    std::vector<std::unique_ptr<QXEntity>> entities;
    for (int i = 0; i < kCharacters; ++i) {
        auto entity = std::make_unique<QXEntity>();
        // Every entity points at the same mesh, skeleton, texture and animation set. These belong
        // to this function, the set even living on its stack, so they must outlast the entities.
        entity->mesh.reset(mesh.get());
        entity->meshStem = "m/tube";
        entity->axisBox.mergeBox(mesh->axisBox);
        entity->onMeshLoaded(nullptr);
        entity->skeleton.reset(skeleton.get());
        for (QXRenderChunk* chunk : entity->renderChunks)
            chunk->texture.reset(texture.get());
        float x = 0, y = 0;
        placement(i, &x, &y);
        entity->setPosition(x, y, 0);
        entity->animSet.reset(&set);
        entity->setAnimName("swing", "");
        // Staggers the crowd so that neighbours show different poses: with 41 frames, character 45
        // starts at frame 4. The floor uses the same offset.
        entity->animState.frame = static_cast<uint32_t>(i % kFrames);
        entities.push_back(std::move(entity));
    }
    QXCamera& camera = QXCamera::sceneCamera();
    camera.perspective(kFovDegrees, kWidth, kHeight, kNear, kFar);
    camera.lookAt(kEye[0], kEye[1], kEye[2], kTarget[0], kTarget[1], kTarget[2], &QXVector3::Z_AXIS);
    // The frustum is built last, after both the projection and the view have been set.
    camera.buildFrustum();

    QXRenderStateStack stack;
    QXScheduler* scheduler = QXScheduler::instance();
    // One animation frame (30 a second) per drawn frame, as on the other
    // sides.
    const float step = 1000.0f / 30.0f;
    // Advances the clock once and draws the whole crowd. With swap false the finished picture
    // stays in the back buffer, where it can still be read.
    auto frame = [&](bool swap) {
        scheduler->advance(step);
        context->beginFrame();
        context->clear(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
        for (auto& entity : entities) {
            stack.reset();
            stack.push(entity.get());
            entity->render(&stack);
            stack.pop();
        }
        context->endFrame();
        if (swap) {
            context->present();
            // Waits for the GPU, so that a timed frame includes the drawing itself and not just
            // the queuing of commands.
            glFinish();
        }
    };
    timeFrames(
        warm, frames, [&] { frame(true); }, &result);
    // An extra frame outside the timing. It is read before present because the back buffer's
    // contents are undefined after a swap.
    frame(false);
    glFinish();
    std::vector<unsigned char> read(4 * static_cast<size_t>(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    context->present();
    result.covered = coveredShare(read.data(), kWidth * kHeight);
    result.ok = true;
    result.note = "skinned on the GPU";
    // The entities go first, while the things they point at still exist, and the texture goes
    // before the bench whose context created it.
    for (auto& entity : entities)
        entity->reset();
    entities.clear();
    texture.reset();
    return result;
}

}  // namespace skinned
