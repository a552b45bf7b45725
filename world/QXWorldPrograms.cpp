/*
 * Works out which programs a scene's terrain, waters, flowers and models can ask for, and offers
 * them to the warm service while the scene is still loading. warmAtLoad hands over a source made
 * by sourceOf; each poll of it counts the ready parts with readyParts and, when that count has
 * changed, runs gather and passes on the ids not yet named. The source returns true once it has
 * nothing more to give.
 */
#include "world/QXWorldPrograms.h"

#include <memory>
#include <set>

#include "character/QXEntity.h"
#include "core/EngineModules.h"
#include "core/QXWeakRef.h"
#include "display/QXStage.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXRenderChunk.h"
#include "render/scene/QXChunkBones.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"
#include "world/QXFlower.h"
#include "world/QXProgramWarmService.h"
#include "world/QXScene.h"
#include "world/QXSceneObj.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainDraw.h"
#include "world/QXWater.h"

namespace {

void addAll(std::set<int>& ids, const std::vector<int>& more)
{
    ids.insert(more.begin(), more.end());
}

// Only entities draw a model: a bare movable only holds one.
QXEntity* modelOf(QXObj3D* object)
{
    return dynamic_cast<QXEntity*>(object);
}

// A model is ready once its mesh is read and its render chunks are built.
bool modelReady(QXEntity* entity)
{
    QXMesh* mesh = entity->getMesh();
    return mesh && mesh->isLoaded() && entity->chunksBuilt;
}

// The lit pass of the model's render chunks, in both skinned forms where the
// bone data can make a skin array (it is made per frame, so not yet).
void addModel(std::set<int>& ids, QXObj3D* object)
{
    QXEntity* entity = modelOf(object);
    if (!entity || !modelReady(entity))
        return;
    QXEntityDrawState state;
    entity->describe(state);
    if (!state.mesh)
        return;
    const QXBoundBox& box = object->getBoundBox();
    // Bounding sphere from the opposite box corners v1 and v8: a box from (0, 0, 0) to (2, 4, 4)
    // gives centre (1, 2, 2) and radius 3.
    const QXVector3 c((box.v1.x + box.v8.x) * 0.5f, (box.v1.y + box.v8.y) * 0.5f, (box.v1.z + box.v8.z) * 0.5f);
    const QXVector3 d(box.v8.x - box.v1.x, box.v8.y - box.v1.y, box.v8.z - box.v1.z);
    const float r = d.length() * 0.5f;
    const bool gate = QXMeshPasses::litFogLampGate(state, false);
    for (QXRenderChunk* renderChunk : state.renderChunks) {
        // The negative index has to be ruled out before the cast below, which would turn it into a
        // huge unsigned value.
        if (!renderChunk || renderChunk->ribbonIndex >= 0 || renderChunk->chunkIndex < 0)
            continue;
        const auto index = static_cast<std::size_t>(renderChunk->chunkIndex);
        QXChunk* chunk = index < state.mesh->chunks.size() ? state.mesh->chunks[index] : nullptr;
        if (!chunk || chunk->vertexCount <= 0 || chunk->indexCount <= 0)
            continue;
        const QXLitChunkFlags flags = QXMeshPasses::litChunkFlags(state, renderChunk, chunk);
        const bool canSkin = QXChunkBones::isSkinnable(chunk, state.skeleton);
        for (bool skinned : {false, true}) {
            if (skinned && !canSkin)
                continue;
            QXLitChunkFlags form = flags;
            // A chunk already flagged skinned stays so in both rounds; the set absorbs the
            // repeated ids.
            form.skinned = flags.skinned || skinned;
            for (const QXLitChunkFlags& choice : form.fogLampChoices(gate, c, r))
                ids.insert(choice.programId());
        }
    }
}

}  // namespace

// Names programs only for what is ready now, so it is run again as loading goes on. The set gives
// each id once, in ascending order.
std::vector<int> QXWorldPrograms::gather(QXScene& scene)
{
    std::set<int> ids;
    if (QXTerrain* terrain = scene.getTerrain()) {
        for (QXTerrainChunk* chunk : terrain->mChunks) {
            if (chunk && chunk->isInited())
                addAll(ids, QXTerrainDraw::chunkProgramChoices(chunk));
        }
        for (QXWater* water : terrain->mWaters)
            addAll(ids, QXTerrainDraw::waterProgramChoices(water));
        for (QXFlower* flower : terrain->mFlowers) {
            if (flower)
                addAll(ids, flower->programChoices());
        }
    }
    for (QXSceneObj* record : scene.sceneObjList()) {
        if (record)
            addModel(ids, record->obj.get());
    }
    return std::vector<int>(ids.begin(), ids.end());
}

int QXWorldPrograms::readyParts(QXScene& scene, int* total)
{
    int ready = 0, parts = 0;
    if (QXTerrain* terrain = scene.getTerrain()) {
        for (QXTerrainChunk* chunk : terrain->mChunks) {
            // A missing or uninitialised chunk still counts as a part, so three ready chunks of
            // four plus one unready entity give 3 of 5. Scene objects that are not entities count
            // on neither side.
            ++parts;
            ready += chunk && chunk->isInited() ? 1 : 0;
        }
    }
    for (QXSceneObj* record : scene.sceneObjList()) {
        QXEntity* entity = record ? modelOf(record->obj.get()) : nullptr;
        if (!entity)
            continue;
        ++parts;
        ready += modelReady(entity) ? 1 : 0;
    }
    if (total)
        *total = parts;
    return ready;
}

QXProgramWarmService::Source QXWorldPrograms::sourceOf(QXScene& scene)
{
    struct Progress {
        QXWeakRef<QXScene> scene;
        std::set<int> named;
        // No real count is -1, so the first poll gathers even when nothing is ready.
        int lastReady = -1;
        int polls = 0;
    };
    // Held by shared pointer so that copies of the returned function go on with one set of named
    // ids and one poll count.
    auto progress = std::make_shared<Progress>();
    progress->scene = &scene;
    return [progress](std::vector<int>& ids) {
        QXScene* scene = progress->scene.get();
        // The weak reference lets a poll outlive the scene: it then adds nothing and ends the
        // source.
        if (!scene)
            return true;
        int total = 0;
        const int ready = readyParts(*scene, &total);
        // Nothing new is ready: the same programs as the last poll.
        if (ready != progress->lastReady) {
            progress->lastReady = ready;
            for (int id : gather(*scene)) {
                if (progress->named.insert(id).second)
                    ids.push_back(id);
            }
        }
        // A scene without parts ends at the first poll (0 of 0). Otherwise each incomplete poll is
        // counted, and kMaxPolls ends the wait for parts that never become ready.
        return ready == total || ++progress->polls >= kMaxPolls;
    };
}

void QXWorldPrograms::warmAtLoad(QXScene& scene)
{
    QXStage* stage = QXStage::instance();
    const EngineModules* modules = stage ? stage->getModules() : nullptr;
    const auto* service = modules ? modules->find<QXProgramWarmService>() : nullptr;
    // Warming is optional: without a stage, modules, the service or its want callback, loading
    // goes on without it.
    if (service && service->want)
        service->want(sourceOf(scene));
}
