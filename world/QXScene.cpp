#include "world/QXScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "assets/QXAssets.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXRay.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "core/QXVector4.h"
#include "core/QXXML.h"
#include "display/QXLayer.h"
#include "display/QXRenderStateStack.h"
#include "display/QXRenderTexture.h"
#include "model/QXMesh.h"
#include "model/QXMovable.h"
#include "render/QXBitmapData.h"
#include "render/QXContext.h"
#include "world/QXFlower.h"
#include "world/QXLamp.h"
#include "world/QXLampBake.h"
#include "world/QXMap.h"
#include "world/QXOctree.h"
#include "world/QXRecordObj.h"
#include "world/QXSceneObj.h"
#include "world/QXScenePath.h"
#include "world/QXSceneRecordXML.h"
#include "world/QXSceneTree.h"
#include "world/QXSceneWeatherXML.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"
#include "world/QXWorldPrograms.h"

QX_DEFINE_TYPE(QXScene, QXObj3D)

namespace {

template <class T>
void deleteObject(QXWeakRef<T>& ref)
{
    if (T* object = ref.get()) {
        ref = nullptr;
        QXLifetime::free(object);
    }
}

QXDisplayContainer* makeLayer(QXDisplayContainer* parent, int zOrder)
{
    auto* layer = QXDisplayContainer::createObj();
    layer->setZOrder(zOrder);
    if (parent)
        parent->addChild(layer, -1);
    return layer;
}

// Whether a terrain of these sizes has an extent a 32-bit integer holds
// (the terrain's own placement arithmetic is in int).
bool extentFits(int col, int row, int tile, int tileSize)
{
    if (col <= 0 || row <= 0 || tile <= 0 || tileSize <= 0)
        return false;
    const int64_t w = static_cast<int64_t>(col) * tile * tileSize;
    const int64_t h = static_cast<int64_t>(row) * tile * tileSize;
    return w <= INT32_MAX && h <= INT32_MAX;
}

}  // namespace

QXScene::QXScene() : mEditor(QXAssets::FOR_EDITOR), sceneTree(std::make_unique<QXSceneTree>())
{
    QXLayer* effects = QXLayer::effectLayer();
    if (mEditor) {
        terrainLayer = makeLayer(this, 0);
        sceneObjLayer = makeLayer(this, 0);
        flowerLayer = makeLayer(this, 0);
        lampLayer = makeLayer(effects, 16777215);
    }
    waterLayer = makeLayer(effects, -16777215);
    QXOctree* terrainTree = QXOctree::createObj();
    addChild(terrainTree, -1);
    octreeTr = terrainTree;
    QXOctree* objectTree = QXOctree::createObj();
    addChild(objectTree, -1);
    octree = objectTree;
    QXSceneWeatherContext context;
    context.owner = this;
    // The weather asks in world coordinates; the terrain's grid starts at
    // the scene's position.
    context.groundHeight = [this](float px, float py) { return getTerrainHeight(px - x, py - y); };
    weathers.setContext(context);
}

QXScene::~QXScene()
{
    if (!pendingMapUrl.empty() && QXAssets::instance)
        QXAssets::instance->removeLoad(pendingMapUrl, QXFunction::fromMethod(this, &QXScene::onMapLoaded));
    if (!resUrl.empty() && QXAssets::instance)
        QXAssets::instance->removeLoad(resUrl, QXFunction::fromMethod(this, &QXScene::onSceneLoaded));
    sceneTree.reset();
    deleteRecords();
    dropTerrain();
    dropMap();
    deleteObject(lampLayer);
    deleteObject(waterLayer);
    deleteObject(terrainLayer);
    deleteObject(sceneObjLayer);
    deleteObject(flowerLayer);
    deleteObject(octreeTr);
    deleteObject(octree);
}

void QXScene::deleteRecords()
{
    // Taken out first: each record leaves the lists as it goes. Moved, not
    // copied: this runs in the destructor, where an allocation that fails
    // would end the process.
    mRecordsWithoutEntity.clear();
    const QXRankedList<QXSceneObj> records = std::move(sceneObjs);
    for (QXSceneObj* record : records) {
        record->stopCounting();
        QXLifetime::free(record);
    }
    mLampsWithoutMarker.clear();
    const QXRankedList<QXLamp> oldLamps = std::move(lamps);
    for (QXLamp* lamp : oldLamps)
        QXLifetime::free(lamp);
}

bool QXScene::releaseHeld(QXObject* held)
{
    // What the scene built is let go of as it would be when replaced; the
    // terrain takes its own pieces out of the layers when it goes.
    if (held && mOwnsTerrain && held == mTerrain.get()) {
        mTerrain = nullptr;
        mOwnsTerrain = false;
        return true;
    }
    if (held && mOwnsMap && held == mMap.get()) {
        mMap = nullptr;
        mOwnsMap = false;
        return true;
    }
    return false;
}

void QXScene::render(QXRenderStateStack* stack)
{
    if (mDrawing)
        return;
    mDrawing = true;
    QXWeakRef<QXScene> self(this);
    QXObj3D::render(stack);
    // A scene deleted during its draw keeps its memory until the next flush,
    // and is never drawn again.
    if (self)
        mDrawing = false;
}

void QXScene::forgetRecord(QXObject* record)
{
    if (auto* sceneObj = dynamic_cast<QXSceneObj*>(record)) {
        mRecordsWithoutEntity.erase(sceneObj);
        if (sceneObjs.erase(sceneObj))
            sceneObj->stopCounting();
        return;
    }
    if (auto* lamp = dynamic_cast<QXLamp*>(record)) {
        mLampsWithoutMarker.erase(lamp);
        lamps.erase(lamp);
    }
}

void QXScene::recordEntityChanged(QXObject* record, bool hasEntity)
{
    if (auto* sceneObj = dynamic_cast<QXSceneObj*>(record)) {
        if (hasEntity)
            mRecordsWithoutEntity.erase(sceneObj);
        else
            noteWithoutEntity(sceneObj);
        return;
    }
    auto* lamp = dynamic_cast<QXLamp*>(record);
    if (!lamp)
        return;
    if (hasEntity)
        mLampsWithoutMarker.erase(lamp);
    else if (lamps.contains(lamp))
        mLampsWithoutMarker.push_back(lamp);
}

void QXScene::noteWithoutEntity(QXSceneObj* record)
{
    const long at = sceneObjs.indexOf(record);
    if (at < 0 || mRecordsWithoutEntity.contains(record))
        return;
    // Its place among the others without an entity, found by halving: they
    // keep the order of the list.
    std::size_t low = 0, high = mRecordsWithoutEntity.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (sceneObjs.indexOf(mRecordsWithoutEntity.at(middle)) < at)
            low = middle + 1;
        else
            high = middle;
    }
    mRecordsWithoutEntity.insert(low, record);
}

void QXScene::recordProgress(int counted, int loaded)
{
    mCountedRecords += counted;
    mLoadedRecords += loaded;
}

void QXScene::listSceneObj(QXSceneObj* record)
{
    if (record && sceneObjs.push_back(record)) {
        record->startCounting(this);
        if (!record->obj.get())
            noteWithoutEntity(record);
    }
}

void QXScene::listLamp(QXLamp* lamp)
{
    if (lamp && lamps.push_back(lamp) && !lamp->obj.get())
        mLampsWithoutMarker.push_back(lamp);
}

void QXScene::dispose()
{
    // A read or resize this dispose runs inside (a listener of what it
    // builds) stops.
    startWork();
    // The weather's effects and skybox go back to their pools.
    weathers.showWeatherEffect(false);
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->removeAnimatable(this);
    // The waters in our water layer belong to the terrain: let it go first,
    // or disposing the layer would free them under a cached terrain.
    dropTerrain();
    for (QXWeakRef<QXDisplayContainer>* ref : {&lampLayer, &waterLayer}) {
        QXDisplayContainer* layer = ref->get();
        if (!layer)
            continue;
        if (QXDisplayContainer* parent = layer->getParent())
            parent->removeChild(layer, true);
        else
            layer->dispose();
    }
    QXObj3D::dispose();
}

void QXScene::dropTerrain()
{
    QXTerrain* terrain = mTerrain.get();
    mTerrain = nullptr;
    const bool owned = mOwnsTerrain;
    mOwnsTerrain = false;
    if (!terrain)
        return;
    if (owned) {
        // One of its chunks may be inside a callback now (a script replacing
        // the scene from it): freed once the engine has left it.
        terrain->setHolder(nullptr);
        QXLifetime::free(terrain);
        return;
    }
    // A cached terrain outlives this scene: its shapes only leave our layers.
    // Another scene of the same url may have taken it over since; its shapes
    // are then in that scene's layers, and stay there.
    if (terrain->getScene() != this)
        return;
    auto detach = [](QXDisplayObject* shape) {
        if (shape && shape->getParent())
            shape->getParent()->removeChild(shape, false);
    };
    for (QXTerrainChunk* chunk : terrain->mChunks)
        detach(chunk);
    for (QXWater* water : terrain->mWaters)
        detach(water);
    for (QXFlower* flower : terrain->mFlowers)
        detach(flower);
    terrain->setLayers(nullptr, nullptr, nullptr);
    terrain->setScene(nullptr);
}

void QXScene::dropMap()
{
    QXMap* map = mMap.get();
    mMap = nullptr;
    const bool owned = mOwnsMap;
    mOwnsMap = false;
    // A tile of the map may be inside its own frame step now (a script
    // replacing the scene from its OBJ_LOADED): the map, its layers and
    // units are freed once the engine has left it.
    if (map && owned) {
        map->setHolder(nullptr);
        QXLifetime::free(map);
    }
}

void QXScene::sizeRoots()
{
    const QXVector3 center(static_cast<float>(sceneWidth / 2), static_cast<float>(sceneHeight / 2), 0.0f);
    const QXVector3 offset(static_cast<float>(sceneWidth / 4), static_cast<float>(sceneHeight / 4),
                           static_cast<float>(sceneWidth / 4));
    for (QXOctree* tree : {octreeTr.get(), octree.get()}) {
        if (!tree)
            continue;
        tree->setCenter(center);
        tree->setChildOffset(offset);
    }
    sceneTree->setCenter(center);
    sceneTree->setChildOffset(offset);
}

void QXScene::placeTerrain(QXTerrain* terrain)
{
    QXDisplayContainer* chunkLayer = mEditor ? terrainLayer.get() : static_cast<QXDisplayContainer*>(octreeTr.get());
    QXDisplayContainer* flowers = mEditor ? flowerLayer.get() : static_cast<QXDisplayContainer*>(octree.get());
    terrain->setOrigin(x, y);
    terrain->setLayers(chunkLayer, waterLayer.get(), flowers);
    terrain->setScene(this);
}

std::string QXScene::setSceneFile(const std::string& url)
{
    resUrl = url;
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return url;
    if (QXXML* document = assets->getXML(url)) {
        loadXML(document);
        return url;
    }
    assets->loadFile(url, QXFunction::fromMethod(this, &QXScene::onSceneLoaded));
    return url;
}

void QXScene::onSceneLoaded(void*)
{
    // The queue builds a file by its extension and hands the listeners what
    // it built: a scene named "*.txt" arrives as a config file or line list.
    // Only a document the queue holds for the url is read.
    QXAssets* assets = QXAssets::instance;
    if (QXXML* document = assets && !resUrl.empty() ? assets->getXML(resUrl) : nullptr)
        loadXML(document);
}

void QXScene::loadXML(QXXML* document)
{
    if (!document || isDying())
        return;
    // Building the scene calls scripts: the asset queue completes a file it
    // keeps at once, with every listener of its url (a block, a mesh, a
    // texture), and effects and entities dispatch. One of them may remove or
    // delete the document, delete this scene, or load another document or
    // make an empty scene on it. The read then stops where it is: the scene
    // keeps what it has read, and nothing of the document is touched again.
    const int work = startWork();
    mRecordBakeVisits = 0;
    mRecordBakeRefused = false;
    QXWeakRef<QXScene> self(this);
    QXWeakRef<QXXML> held(document);
    auto goesOn = [&] { return this->goesOn(self, work) && held.get(); };
    sceneWidth = document->readInt("sceneWidth");
    sceneHeight = document->readInt("sceneHeight");
    // Without usable sizes the roots would be points, and nothing could be
    // culled: the extent of the terrain the scene is about to take stands in
    // for them.
    int64_t w = 0, h = 0;
    terrainExtent(document, w, h);
    if (sceneWidth <= 0 && w > 0 && w <= INT32_MAX)
        sceneWidth = static_cast<int>(w);
    if (sceneHeight <= 0 && h > 0 && h <= INT32_MAX)
        sceneHeight = static_cast<int>(h);
    // The roots are sized before the terrain comes: a cached terrain's
    // chunks join the octree at once, and a root without a size never
    // splits into nodes.
    sizeRoots();
    loadTerrainXML(document);
    if (!goesOn())
        return;

    // Weathers before the lamps; one read with id 0 becomes current (the
    // last of them), and a scene still without weather 0 gets the default.
    bool readCurrent = false;
    std::unique_ptr<QXXML> node(document->element("weather"));
    for (; node && node->hasElement(); node->nextElement()) {
        auto weather = std::make_unique<QXSceneWeather>();
        QXSceneWeatherXML::readWeather(node.get(), resUrl, *weather);
        readCurrent = readCurrent || weather->mID == 0;
        weathers.appendWeather(std::move(weather));
    }
    if (!readCurrent && !weathers.getWeather(0))
        weathers.appendDefaultWeather();

    node.reset(document->element("lamp"));
    for (; node && node->hasElement(); node->nextElement()) {
        if (lamps.size() >= kMaxLamps) {
            std::printf("SCENE_ERROR: %s: more than %zu lamps; the rest are left out\n", resUrl.c_str(), kMaxLamps);
            std::fflush(stdout);
            break;
        }
        auto* lamp = QXLamp::createObj();
        QXSceneRecordXML::readLamp(node.get(), resUrl, *lamp);
        listLamp(lamp);
        lamp->initWithScene(this, lampLayer.get(), mEditor);
        if (!goesOn())
            return;
    }
    node.reset(document->element("sceneObj"));
    for (; node && node->hasElement(); node->nextElement()) {
        auto* record = QXSceneObj::createObj();
        QXSceneRecordXML::readSceneObj(node.get(), resUrl, *record);
        listSceneObj(record);
        record->initWithScene(this, sceneObjLayer.get(), mEditor);
        if (!goesOn())
            return;
    }
    node.reset();
    if (!lamps.empty())
        sizeLampCells();
    // The weather read last takes the renderer, and its effects replace the
    // old ones when the scene shows them.
    weathers.updateRenderer(weathers.getCurrWeather());
    weathers.showWeatherEffect(weathers.isShowingEffects());
    if (!goesOn())
        return;

    const std::string map = document->read("map");
    if (map.empty()) {
        markInited();
        return;
    }
    loadMap(map);
}

void QXScene::terrainExtent(QXXML* document, int64_t& w, int64_t& h) const
{
    w = h = 0;
    auto extent = [&w, &h](int64_t col, int64_t row, int64_t tile, int64_t tileSize) {
        if (col <= 0 || row <= 0 || tile <= 0 || tileSize <= 0)
            return false;
        w = col * tile * tileSize;
        h = row * tile * tileSize;
        return true;
    };
    // The terrain loadTerrainXML takes: the cached one, else the one the
    // document describes, else the one the scene has.
    if (const QXTerrain* cached = QXTerrain::cachedTerrain(resUrl)) {
        extent(cached->getCol(), cached->getRow(), cached->getTile(), cached->getTileSize());
        return;
    }
    std::unique_ptr<QXXML> node(document->element("terrain"));
    if (node && node->hasElement() &&
        extent(node->getInt("col"), node->getInt("row"), node->getInt("tile"), node->getInt("tileSize")))
        return;
    if (const QXTerrain* terrain = mTerrain.get())
        extent(terrain->getCol(), terrain->getRow(), terrain->getTile(), terrain->getTileSize());
}

void QXScene::loadTerrainXML(QXXML* document)
{
    if (QXTerrain* cached = QXTerrain::cachedTerrain(resUrl)) {
        dropTerrain();
        mTerrain = cached;
        placeTerrain(cached);
        // A chunk's textures may arrive at once, with scripts among their
        // listeners: the walk stops once the scene lets go of the terrain
        // or goes, and takes the lists as they are after each call.
        QXWeakRef<QXScene> self(this);
        for (std::size_t i = 0; i < cached->mChunks.size(); ++i) {
            QXTerrainChunk* chunk = cached->mChunks[i];
            if (!chunk)
                continue;
            cached->addChunk(chunk);
            QXWeakRef<QXTerrainChunk> built(chunk);
            chunk->buildTextures(cached, static_cast<int>(i));
            if (!self || mTerrain.get() != cached)
                return;
            if (built)
                chunk->inited = true;
        }
        for (std::size_t i = 0; i < cached->mWaters.size(); ++i)
            if (QXDisplayContainer* layer = waterLayer.get())
                layer->addChild(cached->mWaters[i], -1);
        QXDisplayContainer* flowers = flowerLayer.get() ? flowerLayer.get() : octree.get();
        for (std::size_t i = 0; i < cached->mFlowers.size(); ++i)
            if (flowers)
                flowers->addChild(cached->mFlowers[i], -1);
        return;
    }
    // The current terrain goes only for one the document builds: a document
    // of weathers, lamps or objects alone adds them to the scene it has.
    std::unique_ptr<QXXML> node(document->element("terrain"));
    if (!node || !node->hasElement())
        return;
    const int col = node->getInt("col"), row = node->getInt("row");
    const int tile = node->getInt("tile"), tileSize = node->getInt("tileSize");
    if (!extentFits(col, row, tile, tileSize))
        return;
    auto terrain = std::unique_ptr<QXTerrain>(QXTerrain::createObj());
    if (!terrain->initWithSize(col, row, tile, tileSize, node->getInt("exportSize"), false))
        return;
    const int uvTile = node->getInt("uvTile");
    terrain->mUVTile = uvTile < 1 ? 4 : uvTile;
    std::unique_ptr<QXXML> texture(node->element("texture"));
    for (; texture && texture->hasElement(); texture->nextElement())
        terrain->mTextures.push_back(QXScenePath::confine(resUrl, texture->text()));
    dropTerrain();
    QXTerrain* raw = terrain.release();
    QXTerrain::cacheTerrain(resUrl, raw);
    mTerrain = raw;
    placeTerrain(raw);
    raw->loadBlocks(QXUtils::trimFilename(resUrl));
}

void QXScene::loadMap(const std::string& url)
{
    const std::string resolved = QXScenePath::resolve(resUrl, url);
    if (resolved.empty())
        return;
    mapUrl = resolved;
    QXAssets* assets = QXAssets::instance;
    if (!pendingMapUrl.empty()) {
        if (assets)
            assets->removeLoad(pendingMapUrl, QXFunction::fromMethod(this, &QXScene::onMapLoaded));
        pendingMapUrl.clear();
    }
    if (!assets)
        return;
    if (QXObject* loaded = assets->getMap(mapUrl)) {
        onMapLoaded(loaded);
        return;
    }
    dropMap();
    pendingMapUrl = mapUrl;
    assets->loadFile(mapUrl, QXFunction::fromMethod(this, &QXScene::onMapLoaded));
}

void QXScene::onMapLoaded(void*)
{
    // Only a map the queue holds for the url is taken: a map url naming
    // another kind of file ("*.txt", "*.xml", a picture) is a failed load,
    // and the scene waits without a map as for a missing file.
    QXAssets* assets = QXAssets::instance;
    auto* map = assets && !mapUrl.empty() ? dynamic_cast<QXMap*>(assets->getMap(mapUrl)) : nullptr;
    if (!map) {
        pendingMapUrl.clear();
        return;
    }
    dropMap();
    mMap = map;
    pendingMapUrl.clear();
    markInited();
}

void QXScene::markInited()
{
    // Every scene has its weather 0; the render context takes the current
    // weather's light and fog at once.
    if (!weathers.getWeather(0))
        weathers.appendDefaultWeather();
    weathers.updateRenderer(weathers.getCurrWeather());
    inited = true;
    QXWorldPrograms::warmAtLoad(*this);
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
}

void QXScene::sizeLampCells()
{
    QXTerrain* terrain = mTerrain.get();
    if (!terrain || !terrain->mLampCells.empty() || lampCellSize <= 0 || sceneWidth <= 0 || sceneHeight <= 0)
        return;
    const auto cols = static_cast<int64_t>(std::ceil(static_cast<float>(sceneWidth) / lampCellSize));
    const auto rows = static_cast<int64_t>(std::ceil(static_cast<float>(sceneHeight) / lampCellSize));
    // The sizes come from the document: a few bytes could ask for a grid of
    // GBs. No terrain has more vertices than this, so no lit scene needs
    // more cells; past it the scene goes without lamp cells.
    if (cols * rows > QXTerrain::kMaxGridVertices) {
        std::printf("SCENE_ERROR: %s: a scene of %d x %d units needs %lld lamp cells, beyond %lld\n", resUrl.c_str(),
                    sceneWidth, sceneHeight, static_cast<long long>(cols * rows),
                    static_cast<long long>(QXTerrain::kMaxGridVertices));
        std::fflush(stdout);
        return;
    }
    terrain->mLampCells.assign(cols, rows);
}

void QXScene::initWithEmpty(int col, int row, int tile, int tileSize, int mapTileSize, int exportSize)
{
    if (isDying() || !extentFits(col, row, tile, tileSize) || mapTileSize <= 0)
        return;
    auto terrain = std::unique_ptr<QXTerrain>(QXTerrain::createObj());
    // A terrain needs a block size to write its files: 0 stands for one
    // block holding the whole terrain.
    const int blockSize = exportSize > 0 ? exportSize : std::max(col, row);
    if (!terrain->initWithSize(col, row, tile, tileSize, blockSize, true))
        return;
    const int64_t w = static_cast<int64_t>(col) * tile * tileSize;
    const int64_t h = static_cast<int64_t>(row) * tile * tileSize;
    auto map = std::unique_ptr<QXMap>(QXMap::createObj());
    if (!map->initWithEmpty(static_cast<float>(w), static_cast<float>(h), static_cast<float>(mapTileSize),
                            static_cast<float>(mapTileSize)))
        return;
    sceneWidth = static_cast<int>(w);
    sceneHeight = static_cast<int>(h);
    sizeRoots();
    const int work = startWork();
    QXWeakRef<QXScene> self(this);
    QXTerrain* placed = install(terrain.release(), map.release());
    for (std::size_t i = 0; i < placed->mChunks.size(); ++i)
        placed->addChunk(placed->mChunks[i]);
    // An empty scene starts from the default weather, whatever weathers the
    // scene had: those stay in the list, but not current.
    weathers.appendDefaultWeather();
    weathers.showWeatherEffect(weathers.isShowingEffects());
    if (goesOn(self, work))
        markInited();
}

QXTerrain* QXScene::install(QXTerrain* terrain, QXMap* map)
{
    dropTerrain();
    dropMap();
    mTerrain = terrain;
    mOwnsTerrain = true;
    terrain->setHolder(this);
    mMap = map;
    mOwnsMap = true;
    map->setHolder(this);
    placeTerrain(terrain);
    return terrain;
}

QXSceneObj* QXScene::getSceneObjAt(int index) const
{
    if (index < 0)
        return nullptr;
    return sceneObjs.at(static_cast<std::size_t>(index));
}

QXLamp* QXScene::getLampAt(int index) const
{
    if (index < 0)
        return nullptr;
    return lamps.at(static_cast<std::size_t>(index));
}

bool QXScene::admitLampBake(int64_t visits)
{
    if (visits <= kMaxLampVisits - mRecordBakeVisits) {
        mRecordBakeVisits += visits;
        return true;
    }
    if (!mRecordBakeRefused) {
        std::printf(
            "SCENE_ERROR: %s: the scene objects' lamps would light more than %lld mesh vertices in all; the "
            "rest stay unlit\n",
            resUrl.c_str(), static_cast<long long>(kMaxLampVisits));
        std::fflush(stdout);
    }
    mRecordBakeRefused = true;
    return false;
}

float QXScene::getScenePercent() const
{
    QXTerrain* terrain = mTerrain.get();
    if (!terrain)
        return 0.0f;
    // Records without an entity (floor objects outside the editor, files
    // that are no meshes) have nothing to load: counting them would keep
    // the fraction below 1 for ever. The records keep both counts.
    int loaded = mLoadedRecords;
    int total = mCountedRecords;
    for (QXTerrainChunk* chunk : terrain->mChunks) {
        ++total;
        if (chunk && chunk->isInited())
            ++loaded;
    }
    return total > 0 ? static_cast<float>(loaded) / static_cast<float>(total) : 0.0f;
}

std::string QXScene::getRelativeMapUrl() const
{
    // Relative folders too: the reader joins every relative name to the
    // folder again.
    const std::string folder = QXUtils::trimFilename(resUrl);
    if (!folder.empty() && mapUrl.size() > folder.size() && mapUrl.compare(0, folder.size(), folder) == 0) {
        const std::string rest = mapUrl.substr(folder.size());
        // A name such as "file:/x" or "c:/x" in the folder would read back
        // as a url or a drive, which the reader refuses: "./" keeps it a
        // name in the folder.
        return QXScenePath::resolve(resUrl, rest) == mapUrl ? rest : "./" + rest;
    }
    return mapUrl;
}

void QXScene::saveTerrainXML(QXXML* root)
{
    QXTerrain* terrain = mTerrain.get();
    if (!root || !terrain)
        return;
    std::unique_ptr<QXXML> node(root->insert("terrain"));
    if (!node)
        return;
    node->setInt("col", terrain->getCol());
    node->setInt("row", terrain->getRow());
    node->setInt("tile", terrain->getTile());
    node->setInt("tileSize", terrain->getTileSize());
    node->setInt("exportSize", terrain->getExportSize());
    node->setInt("uvTile", terrain->mUVTile);
    for (const std::string& texture : terrain->mTextures)
        node->write("texture", texture);
}

void QXScene::saveXML(QXXML* root)
{
    if (!root)
        return;
    saveTerrainXML(root);
    root->write("map", getRelativeMapUrl());
    root->writeInt("sceneWidth", sceneWidth);
    root->writeInt("sceneHeight", sceneHeight);
    for (int i = 0; i < weathers.size(); ++i) {
        std::unique_ptr<QXXML> node(root->insert("weather"));
        if (node)
            QXSceneWeatherXML::writeWeather(node.get(), *weathers.at(i));
    }
    for (QXLamp* lamp : lamps) {
        std::unique_ptr<QXXML> node(root->insert("lamp"));
        if (node)
            QXSceneRecordXML::writeLamp(node.get(), *lamp);
    }
    for (QXSceneObj* record : sceneObjs) {
        std::unique_ptr<QXXML> node(root->insert("sceneObj"));
        if (node)
            QXSceneRecordXML::writeSceneObj(node.get(), *record);
    }
}

void QXScene::changeScene(int colOffset, int rowOffset, int col, int row, int tileSize)
{
    QXTerrain* old = mTerrain.get();
    QXMap* oldMap = mMap.get();
    if (!old || !oldMap || isDying())
        return;
    if (colOffset == 0 && rowOffset == 0 && col == old->getCol() && row == old->getRow() &&
        tileSize == old->getTileSize())
        return;
    const int tile = old->getTile();
    if (!extentFits(col, row, tile, tileSize))
        return;
    const int64_t w = static_cast<int64_t>(col) * tile * tileSize;
    const int64_t h = static_cast<int64_t>(row) * tile * tileSize;
    auto terrain = std::unique_ptr<QXTerrain>(QXTerrain::createObj());
    if (!terrain->initWithSize(col, row, tile, tileSize, old->getExportSize(), true))
        return;
    auto map = std::unique_ptr<QXMap>(QXMap::createObj());
    if (!map->initWithEmpty(static_cast<float>(w), static_cast<float>(h), static_cast<float>(tileSize),
                            static_cast<float>(tileSize)))
        return;

    // Offsets in chunks; the new vertex (i, j) holds the old one at
    // (i + rowOffset x tile, j + colOffset x tile).
    const int64_t dr = static_cast<int64_t>(rowOffset) * tile;
    const int64_t dc = static_cast<int64_t>(colOffset) * tile;
    const int oldW = old->gridWidth(), oldH = old->gridHeight();
    const int newW = terrain->gridWidth(), newH = terrain->gridHeight();
    for (int i = 0; i < oldH; ++i) {
        const int64_t ni = i - dr;
        if (ni < 0 || ni >= newH)
            continue;
        for (int j = 0; j < oldW; ++j) {
            const int64_t nj = j - dc;
            if (nj < 0 || nj >= newW)
                continue;
            const auto from = static_cast<std::size_t>(i) * static_cast<std::size_t>(oldW) + j;
            const auto to =
                static_cast<std::size_t>(ni) * static_cast<std::size_t>(newW) + static_cast<std::size_t>(nj);
            terrain->mHeightVals[to] = old->mHeightVals[from];
            terrain->mGroundVals[to] = old->mGroundVals[from];
            terrain->mLampLights[to] = old->mLampLights[from];
            terrain->mColorVals[to] = old->mColorVals[from];
            terrain->mAlphaData[to] = old->mAlphaData[from];
        }
    }
    for (int r = 0; r < row; ++r) {
        for (int c = 0; c < col; ++c) {
            const int64_t oc = static_cast<int64_t>(c) + colOffset, orow = static_cast<int64_t>(r) + rowOffset;
            if (oc < 0 || orow < 0 || oc >= old->getCol() || orow >= old->getRow())
                continue;
            const QXTerrainChunk* from = old->getTerrainChunk(static_cast<int>(oc), static_cast<int>(orow));
            QXTerrainChunk* to = terrain->getTerrainChunk(c, r);
            if (from && to)
                to->mTextureFiles = from->mTextureFiles;
        }
    }
    // Map cells stand for terrain cells here (both are tileSize wide).
    QXAStar* oldGrid = oldMap->getAStar();
    QXAStar* newGrid = map->getAStar();
    if (oldGrid && newGrid) {
        for (int j = 0; j < oldGrid->getTileYNum(); ++j) {
            for (int k = 0; k < oldGrid->getTileXNum(); ++k) {
                const QXAStarTile* from = oldGrid->getCell(k, j);
                const int64_t nj = j - dr, nk = k - dc;
                if (!from || nj < 0 || nk < 0 || nj >= newGrid->getTileYNum() || nk >= newGrid->getTileXNum())
                    continue;
                if (QXAStarTile* to = newGrid->getCell(static_cast<int>(nk), static_cast<int>(nj)))
                    to->tile = from->tile;
            }
        }
    }
    map->resUrl = oldMap->resUrl;

    sceneWidth = static_cast<int>(w);
    sceneHeight = static_cast<int>(h);
    const int work = startWork();
    QXWeakRef<QXScene> self(this);
    QXTerrain* placed = install(terrain.release(), map.release());
    // A chunk's textures may arrive at once, with scripts among their
    // listeners: one may resize or empty the scene again, or delete it, and
    // this terrain is then on its way out.
    for (std::size_t i = 0; i < placed->mChunks.size(); ++i) {
        QXTerrainChunk* chunk = placed->mChunks[i];
        placed->addChunk(chunk);
        if (chunk && !chunk->mTextureFiles.empty())
            chunk->buildTextures(placed, static_cast<int>(i));
        if (!goesOn(self, work) || mTerrain.get() != placed)
            return;
    }
}

int QXScene::findSceneObjIndex(QXObj3D* obj) const
{
    // Records without an entity are many and have no holder: they are kept
    // apart, in list order.
    if (!obj)
        return mRecordsWithoutEntity.empty() ? -1 : static_cast<int>(sceneObjs.indexOf(mRecordsWithoutEntity.front()));
    // An entity has one holder at most; its record may be a lamp, another
    // scene's or none's, which this scene's list does not hold.
    const QXRecordObj* holder = QXRecordObj::holderOf(obj);
    auto* record = holder ? dynamic_cast<QXSceneObj*>(holder->owner()) : nullptr;
    return static_cast<int>(sceneObjs.indexOf(record));
}

QXSceneObj* QXScene::getSceneObj(QXObj3D* obj) const
{
    return getSceneObjAt(findSceneObjIndex(obj));
}

QXSceneObj* QXScene::addSceneObj(QXObj3D* obj)
{
    // An entity of another record moves here; one that is not a record's to
    // own (a terrain piece, this scene or what it is drawn in) is refused.
    if (findSceneObjIndex(obj) >= 0 || !QXRecordObj::mayHold(obj, this))
        return nullptr;
    auto* record = QXSceneObj::createObj();
    record->obj = obj;
    record->initWithScene(this, sceneObjLayer.get(), mEditor);
    listSceneObj(record);
    return record;
}

namespace {

// Takes the entity or marker out of its parent with dispose, or disposes it.
void disposeEntity(QXObj3D* entity)
{
    if (!entity)
        return;
    if (QXDisplayContainer* parent = entity->getParent())
        parent->removeChild(entity, true);
    else
        entity->dispose();
}

}  // namespace

bool QXScene::delSceneObj(QXObj3D* obj)
{
    // A record without an entity is never deleted through nil: there is no
    // object to remove, and the record would be lost unseen.
    if (!obj)
        return false;
    const int index = findSceneObjIndex(obj);
    if (index < 0)
        return false;
    QXSceneObj* record = sceneObjs.eraseAt(static_cast<std::size_t>(index));
    mRecordsWithoutEntity.erase(record);
    record->stopCounting();
    // The entity is disposed, not deleted: the record lets go of it first.
    record->obj = nullptr;
    disposeEntity(obj);
    QXLifetime::free(record);
    return true;
}

bool QXScene::switchSceneObj(int from, int to)
{
    const int count = static_cast<int>(sceneObjs.size());
    if (from == to || from < 0 || from >= count)
        return false;
    QXSceneObj* moved = sceneObjs.eraseAt(static_cast<std::size_t>(from));
    const bool withoutEntity = mRecordsWithoutEntity.erase(moved);
    sceneObjs.insert(to >= 0 && to < count - 1 ? static_cast<std::size_t>(to) : sceneObjs.size(), moved);
    if (withoutEntity)
        noteWithoutEntity(moved);
    return true;
}

QXLamp* QXScene::addLamp(QXObj3D* obj)
{
    // A marker already one of this scene's lamps' is refused, as is nil
    // while a lamp without a marker is listed. A marker has one holder at
    // most, so its lamp is found without a walk.
    if (obj) {
        const QXRecordObj* holder = QXRecordObj::holderOf(obj);
        auto* holding = holder ? dynamic_cast<QXLamp*>(holder->owner()) : nullptr;
        if (holding && lamps.contains(holding))
            return nullptr;
    } else if (!mLampsWithoutMarker.empty()) {
        return nullptr;
    }
    if (!QXRecordObj::mayHold(obj, this))
        return nullptr;
    if (lamps.size() >= kMaxLamps) {
        std::printf("SCENE_ERROR: addLamp: a scene holds at most %zu lamps\n", kMaxLamps);
        std::fflush(stdout);
        return nullptr;
    }
    auto* lamp = QXLamp::createObj();
    lamp->obj = obj;
    lamp->initWithScene(this, lampLayer.get(), mEditor);
    listLamp(lamp);
    return lamp;
}

bool QXScene::delLamp(int index)
{
    if (index < 0 || index >= static_cast<int>(lamps.size()))
        return false;
    QXLamp* lamp = lamps.eraseAt(static_cast<std::size_t>(index));
    mLampsWithoutMarker.erase(lamp);
    QXObj3D* marker = lamp->obj.get();
    lamp->obj = nullptr;
    disposeEntity(marker);
    QXLifetime::free(lamp);
    return true;
}

bool QXScene::switchLamp(int from, int to)
{
    const int count = static_cast<int>(lamps.size());
    if (from == to || from < 0 || from >= count)
        return false;
    QXLamp* moved = lamps.eraseAt(static_cast<std::size_t>(from));
    lamps.insert(to >= 0 && to < count - 1 ? static_cast<std::size_t>(to) : lamps.size(), moved);
    return true;
}

float QXScene::getSceneTreeHeight(float px, float py, float pz)
{
    QXRay ray;
    ray.orig = QXVector3(px, py, pz);
    ray.dir = QXVector3(0.0f, 0.0f, -1.0f);
    QXVector4 result;
    if (!sceneTree->intersectRay(ray, result))
        return 0.0f;
    return pz - result.w;
}

void QXScene::genTerrainHeight()
{
    if (QXTerrain* terrain = mTerrain.get())
        terrain->genHeightVal();
}

float QXScene::getTerrainHeight(float px, float py) const
{
    QXTerrain* terrain = mTerrain.get();
    return terrain ? terrain->getHeightVal(px, py, true) : 0.0f;
}

bool QXScene::updateWeather(float px, float py)
{
    QXMap* map = mMap.get();
    if (!map)
        return false;
    return weathers.switchToCellWeather(map->getWeatherID(px, py));
}

void QXScene::advance(float ms)
{
    weathers.advance(ms);
}

bool QXScene::hasTweenProp(const QXTweenProp::Prop* prop)
{
    return QXSceneWeatherSet::isTweenProp(prop) || QXObj3D::hasTweenProp(prop);
}

float QXScene::getTweenProp(const QXTweenProp::Prop* prop)
{
    return QXSceneWeatherSet::isTweenProp(prop) ? weathers.getLightningStrength() : QXObj3D::getTweenProp(prop);
}

void QXScene::setTweenProp(const QXTweenProp::Prop* prop, float value)
{
    if (QXSceneWeatherSet::isTweenProp(prop))
        weathers.setLightningStrength(value);
    else
        QXObj3D::setTweenProp(prop, value);
}

void QXScene::genLightBake()
{
    QXTerrain* terrain = mTerrain.get();
    if (!terrain)
        return;
    if (!lamps.empty())
        sizeLampCells();
    const std::vector<QXLamp*> lit = lamps.items();
    // Refused whole, the earlier bake kept: a bake cut short would light
    // part of the scene.
    const int64_t visits = QXLampBake::lampVisits(terrain, lit, sceneWidth, sceneHeight, lampCellSize);
    if (visits > kMaxLampVisits) {
        std::printf(
            "SCENE_ERROR: genLightBake: the lamps reach %lld vertices and lamp cells in all, beyond %lld; "
            "nothing baked\n",
            static_cast<long long>(visits), static_cast<long long>(kMaxLampVisits));
        std::fflush(stdout);
        return;
    }
    QXLampBake::bakeTerrainVertices(terrain, lit);
    mRecordBakeVisits = 0;
    mRecordBakeRefused = false;
    // Each record picks its lamps and, once its mesh is read, bakes them into
    // its render chunks' lamp colours.
    for (QXSceneObj* record : sceneObjs)
        QXLampBake::bakeSceneObj(record, lit);
    if (!terrain->mLampCells.empty())
        for (int k = 0; k < terrain->chunkCount(); ++k)
            bakeLampCells(k);
    for (QXWater* water : terrain->mWaters)
        bakeShapeVertices(water);
    for (QXFlower* flower : terrain->mFlowers)
        bakeShapeVertices(flower);
}

void QXScene::bakeLampCells(int k)
{
    if (QXTerrain* terrain = mTerrain.get())
        QXLampBake::bakeLampCells(terrain, k, lamps.items(), sceneWidth, sceneHeight, lampCellSize);
}

void QXScene::bakeShapeVertices(QXShape* shape)
{
    if (QXTerrain* terrain = mTerrain.get())
        QXLampBake::bakeShapeVertices(terrain, shape, lamps.items());
}

const QXColor* QXScene::getLampLight(float px, float py) const
{
    QXTerrain* terrain = mTerrain.get();
    if (!terrain || terrain->mLampCells.empty() || lampCellSize <= 0)
        return nullptr;
    if (!(px >= 0.0f) || px >= static_cast<float>(sceneWidth) || !(py >= 0.0f) || py >= static_cast<float>(sceneHeight))
        return nullptr;
    const auto cell = static_cast<float>(lampCellSize);
    const auto cols = static_cast<int64_t>(std::ceil(static_cast<float>(sceneWidth) / cell));
    const int64_t index = static_cast<int64_t>(py / cell) * cols + static_cast<int64_t>(px / cell);
    return terrain->mLampCells.at(index);
}

void QXScene::genTerrainShadow(QXRenderTexture* texture)
{
    QXTerrain* terrain = mTerrain.get();
    QXContext* context = QXContext::instance;
    if (!terrain || !texture || !context)
        return;
    QXBitmapData bitmap;
    context->copyToBitmapData(texture, &bitmap);
    // Rebuilds every chunk's alpha map when pixels came back.
    QXLampBake::genTerrainShadow(terrain, bitmap);
}
