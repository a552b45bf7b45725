/*
 * Holds a terrain's per-vertex grids and its lists of chunks, waters and flowers, and fetches its
 * block files. initWithSize sizes the grids and creates chunks without geometry; addChunk then
 * builds one and shows it, so layers and origin have to be set before that. loadBlocks makes one
 * request per block file, and each completion binds the block found under its own url. The url
 * cache holds plain pointers, so a terrain erases its entries before it goes. Shapes are unlisted,
 * taken out of their parent and handed to QXLifetime, because a listener may still be running
 * inside them.
 */
#include "world/QXTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXFunction.h"
#include "core/QXLifetime.h"
#include "display/QXDisplayContainer.h"
#include "world/QXFlower.h"
#include "world/QXScene.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"
#include "world/QXWater.h"

QX_DEFINE_TYPE(QXTerrain, QXObject)

QXTerrain::QXTerrain() = default;

QXTerrain::~QXTerrain()
{
    // Each request's destructor withdraws its listener from the asset queue, so no block completes
    // into a terrain that is coming apart.
    dropRequests();
    forgetCacheEntries();
    // From the back, each out of the list before it goes: no search. The
    // shapes go through the lifetime door: a terrain deleted inside one of
    // its chunks' listeners leaves that chunk to the next flush.
    while (!mWaters.empty()) {
        QXWater* water = mWaters.back();
        mWaters.pop_back();
        freeShape(water);
    }
    while (!mFlowers.empty()) {
        QXFlower* flower = mFlowers.back();
        mFlowers.pop_back();
        freeShape(flower);
    }
    freeChunks();
    mLampCells.clear();
}

void QXTerrain::forgetCacheEntries()
{
    // Erase cache entries that still name this terrain, so that no lookup
    // hands out a dead or freed terrain.
    auto& table = cache();
    // The scan goes on after a match, because one terrain may be listed under several urls. erase
    // returns the next entry, so only the other branch advances.
    for (auto it = table.begin(); it != table.end();) {
        if (it->second == this)
            it = table.erase(it);
        else
            ++it;
    }
}

// Only the layers change here: mChunks, mWaters and mFlowers stay filled, so the destructor still
// finds every shape it has to free.
void QXTerrain::leaveLayers()
{
    auto leave = [](QXDisplayObject* shape) {
        if (shape && shape->getParent())
            shape->getParent()->removeChild(shape, false);
    };
    for (QXTerrainChunk* chunk : mChunks)
        leave(chunk);
    for (QXWater* water : mWaters)
        leave(water);
    for (QXFlower* flower : mFlowers)
        leave(flower);
}

void QXTerrain::detachForDelete()
{
    QXObject::detachForDelete();
    dropRequests();
    forgetCacheEntries();
    leaveLayers();
}

// Answers whether held may go by itself. A chunk gets false and stays listed; a water or flower is
// unlisted first, so the destructor does not free it a second time. An object in none of the lists
// also gets true.
bool QXTerrain::releaseHeld(QXObject* held)
{
    if (std::find(mChunks.begin(), mChunks.end(), held) != mChunks.end())
        return false;
    auto water = std::find(mWaters.begin(), mWaters.end(), held);
    if (water != mWaters.end())
        mWaters.erase(water);
    auto flower = std::find(mFlowers.begin(), mFlowers.end(), held);
    if (flower != mFlowers.end())
        mFlowers.erase(flower);
    return true;
}

// The table is built on first use and does not keep its terrains alive, so an entry has to leave
// before its terrain is freed.
std::map<std::string, QXTerrain*>& QXTerrain::cache()
{
    static std::map<std::string, QXTerrain*> table;
    return table;
}

void QXTerrain::freeChunks()
{
    std::vector<QXTerrainChunk*> chunks;
    chunks.swap(mChunks);
    for (QXTerrainChunk* chunk : chunks) {
        if (!chunk)
            continue;
        chunk->setHolder(nullptr);
        freeShape(chunk);
    }
}

int64_t QXTerrain::bytesFor(int col, int row, int tile)
{
    if (col <= 0 || row <= 0 || tile <= 0)
        return 0;
    const int64_t grid = (static_cast<int64_t>(col) * tile + 1) * (static_cast<int64_t>(row) * tile + 1);
    const int64_t perGridVertex = 2 * sizeof(float) + sizeof(QXColor) + 2 * sizeof(uint32_t);
    // A chunk keeps its own copy of its border vertices, so its side is tile + 1. For tile 8 that
    // is 81 vertices of 17 floats and one alpha pixel, 81 x 72 = 5832 bytes, plus 6 x 64 indices
    // of 2 bytes, 768, together 6600 bytes per chunk.
    const int64_t side = static_cast<int64_t>(tile) + 1;
    const int64_t perChunk = side * side * (QXTerrainChunk::kFloats * sizeof(float) + sizeof(uint32_t)) +
                             6 * static_cast<int64_t>(tile) * tile * sizeof(uint16_t);
    return grid * perGridVertex + static_cast<int64_t>(col) * row * perChunk;
}

bool QXTerrain::initWithSize(int col, int row, int tile, int tileSize, int exportSize, bool reset)
{
    if (col <= 0 || row <= 0 || tile <= 0 || tile > kMaxTile || tileSize <= 0 || exportSize <= 0)
        return false;
    const int64_t w = static_cast<int64_t>(col) * tile + 1;
    const int64_t h = static_cast<int64_t>(row) * tile + 1;
    if (w * h > kMaxGridVertices)
        return false;
    if (static_cast<int64_t>(col) * row > kMaxChunks) {
        std::printf("TERRAIN_ERROR: %d x %d chunks, beyond the %d a block file can name\n", col, row, kMaxChunks);
        std::fflush(stdout);
        return false;
    }
    const int64_t bytes = bytesFor(col, row, tile);
    if (bytes > kMaxBytes) {
        std::printf("TERRAIN_ERROR: %d x %d chunks of %d cells need %lld bytes, beyond %lld\n", col, row, tile,
                    static_cast<long long>(bytes), static_cast<long long>(kMaxBytes));
        std::fflush(stdout);
        return false;
    }
    // Chunks are placed at whole units: the terrain's extent must be an int,
    // or the placement of the far chunks would wrap.
    const int64_t extentX = (w - 1) * tileSize;
    const int64_t extentY = (h - 1) * tileSize;
    if (extentX > INT32_MAX || extentY > INT32_MAX) {
        std::printf("TERRAIN_ERROR: %d x %d chunks of %d cells of %d units span %lld x %lld units, beyond %d\n", col,
                    row, tile, tileSize, static_cast<long long>(extentX), static_cast<long long>(extentY), INT32_MAX);
        std::fflush(stdout);
        return false;
    }
    // The size checks all lie above this line, so a refused call leaves the old chunks and grids
    // in place. Past it the old chunks are gone, and a failed allocation ends in an empty terrain.
    freeChunks();
    mCol = col;
    mRow = row;
    mTile = tile;
    mTileSize = tileSize;
    // A block wider than the terrain is the whole terrain: taken at that
    // side, the block arithmetic (block counts rounded up, a block's chunk
    // walk) stays within the chunk bound whatever a script or a scene file
    // asked for.
    mExportSize = std::min(exportSize, std::max(col, row));
    const std::size_t n = static_cast<std::size_t>(w * h);
    // The values given to resize reach only the elements it adds; those kept from an earlier size
    // stay as they were at the same flat index. With reset, the fills below overwrite them all.
    try {
        mHeightVals.resize(n, 0.0f);
        mGroundVals.resize(n, 0.0f);
        mLampLights.resize(n, QXColor{1.0f, 1.0f, 1.0f, 1.0f});
        mColorVals.resize(n, 0u);
        mAlphaData.resize(n, 0u);
    } catch (const std::bad_alloc&) {
        // Within the budget yet more than this machine gives: a failed
        // load, with an empty terrain, rather than the end of the process.
        std::printf("TERRAIN_ERROR: no memory for a grid of %lld vertices\n", static_cast<long long>(n));
        std::fflush(stdout);
        // With these at 0, chunkCount is 0, blockNames is empty, and addChunk and getHeightVal
        // return at once. The swaps give the memory back, which clear need not do.
        mCol = mRow = mTile = 0;
        std::vector<float>().swap(mHeightVals);
        std::vector<float>().swap(mGroundVals);
        std::vector<QXColor>().swap(mLampLights);
        std::vector<uint32_t>().swap(mColorVals);
        std::vector<uint32_t>().swap(mAlphaData);
        return false;
    }
    if (reset) {
        std::fill(mHeightVals.begin(), mHeightVals.end(), 0.0f);
        std::fill(mGroundVals.begin(), mGroundVals.end(), 0.0f);
        std::fill(mLampLights.begin(), mLampLights.end(), QXColor{0.0f, 0.0f, 0.0f, 1.0f});
        std::fill(mColorVals.begin(), mColorVals.end(), 0xFFFFFFFFu);
        std::fill(mAlphaData.begin(), mAlphaData.end(), 0xFFFFFFFFu);
    }
    mChunks.resize(static_cast<std::size_t>(col) * static_cast<std::size_t>(row), nullptr);
    const int64_t chunkExtent = static_cast<int64_t>(tileSize) * tile;
    // Chunks are numbered row by row. With 4 columns, tile 8 and tileSize 32, chunk 6 is column 2,
    // row 1, placed at x 512, y 256. It has a place and a holder here but no geometry until
    // addChunk.
    for (int i = 0; i < col * row; ++i) {
        QXTerrainChunk* chunk = QXTerrainChunk::createObj();
        chunk->setPlacement(this, i);
        chunk->setHolder(this);
        chunk->setPositionX(static_cast<float>((i % col) * chunkExtent));
        chunk->setPositionY(static_cast<float>((i / col) * chunkExtent));
        mChunks[static_cast<std::size_t>(i)] = chunk;
    }
    return true;
}

void QXTerrain::addChunk(QXTerrainChunk* chunk)
{
    if (!chunk || mTile <= 0)
        return;
    QXWeakRef<QXTerrain> alive(this);
    chunk->buildGeometry(mTile, mTileSize, this, chunk->getIndex());
    // The chunk's OBJ_INITED listeners may have let the terrain go: a dead
    // terrain places nothing more.
    if (!alive)
        return;
    chunk->worldMatrix = chunk->getTransformMatrix();
    chunk->worldMatrix.prependTranslation(mOriginX, mOriginY, 0.0f);
    chunk->boundBoxStale = true;
    chunk->touchable = true;
    QXDisplayContainer* layer = mTerrainLayer.get();
    if (layer && chunk->getParent() != layer) {
        layer->addChild(chunk, -1);
        chunk->bindBoneName.clear();
    }
}

std::vector<std::string> QXTerrain::blockNames() const
{
    std::vector<std::string> names;
    if (mExportSize <= 0)
        return names;
    // Both counts round up, so a partly filled block at the edge gets a name too. With 10 columns,
    // 5 rows and an export size of 4 there are 3 block columns and 2 block rows, giving
    // 0_0.terrain to 1_2.terrain with the row first.
    const int bc = (mCol + mExportSize - 1) / mExportSize;
    const int br = (mRow + mExportSize - 1) / mExportSize;
    for (int i = 0; i < br; ++i)
        for (int j = 0; j < bc; ++j)
            names.push_back(std::to_string(i) + "_" + std::to_string(j) + ".terrain");
    return names;
}

void QXTerrain::loadBlocks(const std::string& folder)
{
    // Requests of an earlier call go first, so a late block from the old folder is not bound. The
    // folder is joined to each name as it is, so it has to end in its slash.
    dropRequests();
    mBlockFolder = folder;
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    QXWeakRef<QXTerrain> alive(this);
    for (const std::string& name : blockNames()) {
        const std::string url = folder + name;
        if (!dynamic_cast<QXTerrainObj*>(assets->getTerrainObj(url))) {
            // Listed before the request: a block the queue already has the
            // bytes of arrives at once.
            mRequests.push_back(std::make_unique<BlockRequest>(this, url));
            // The unique_ptr keeps the request at one address while mRequests grows. loadFile may
            // complete at once and destroy it, so request is not used after that call.
            BlockRequest* request = mRequests.back().get();
            assets->loadFile(url, QXFunction::fromMethod(request, &BlockRequest::onLoaded));
        } else {
            bindBlock(url);
        }
        // A script waiting for the same file may have let the terrain go.
        if (!alive)
            return;
    }
}

void QXTerrain::bindBlock(const std::string& url)
{
    QXAssets* assets = QXAssets::instance;
    auto* block = assets ? dynamic_cast<QXTerrainObj*>(assets->getTerrainObj(url)) : nullptr;
    if (block && !block->isLoaded() && !block->isRefused() && block->boundTerrain() != this)
        block->bindTerrain(this);
}

QXTerrain::BlockRequest::~BlockRequest()
{
    if (QXAssets::instance)
        QXAssets::instance->removeLoad(mUrl, QXFunction::fromMethod(this, &BlockRequest::onLoaded));
}

void QXTerrain::BlockRequest::onLoaded(void*)
{
    // The queue runs this once for the url: the request is done whatever
    // arrived (raw bytes while RES_PUSH is on bind nothing).
    QXTerrain* terrain = mTerrain.get();
    const std::string url = mUrl;
    if (!terrain)
        return;
    auto& requests = terrain->mRequests;
    auto it = std::find_if(requests.begin(), requests.end(),
                           [this](const std::unique_ptr<BlockRequest>& r) { return r.get() == this; });
    // Kept until this call returns: the queue is inside it.
    std::unique_ptr<BlockRequest> self;
    if (it != requests.end()) {
        // Taken off the list before bindBlock runs, so a dropRequests from inside it cannot
        // destroy the request whose method is still running.
        self = std::move(*it);
        requests.erase(it);
    }
    terrain->bindBlock(url);
}

void QXTerrain::dropRequests()
{
    std::vector<std::unique_ptr<BlockRequest>> requests;
    requests.swap(mRequests);
}

// Goes by folder and file name rather than by mRequests, so the answer stays true after a block
// has arrived. With folder maps/a/, the url maps/a/0_1.terrain leaves 0_1.terrain to look for
// among the block names. An empty folder, as before loadBlocks, matches nothing.
bool QXTerrain::isWaiting(const std::string& blockUrl) const
{
    if (mBlockFolder.empty() || blockUrl.compare(0, mBlockFolder.size(), mBlockFolder) != 0)
        return false;
    const std::string name = blockUrl.substr(mBlockFolder.size());
    for (const std::string& n : blockNames())
        if (n == name)
            return true;
    return false;
}

QXTerrain* QXTerrain::findWaiting(const std::string& blockUrl)
{
    for (auto& entry : cache())
        if (entry.second && entry.second->isWaiting(blockUrl))
            return entry.second;
    return nullptr;
}

QXTerrainChunk* QXTerrain::getTerrainChunk(int column, int row) const
{
    const int64_t index = static_cast<int64_t>(column) + static_cast<int64_t>(row) * mCol;
    if (index < 0 || index >= static_cast<int64_t>(mChunks.size()))
        return nullptr;
    return mChunks[static_cast<std::size_t>(index)];
}

QXTerrainChunk* QXTerrain::getChunk(int index) const
{
    if (index < 0 || index >= static_cast<int>(mChunks.size()))
        return nullptr;
    return mChunks[static_cast<std::size_t>(index)];
}

int QXTerrain::getTextureIndex(const std::string& url) const
{
    for (std::size_t i = 0; i < mTextures.size(); ++i)
        if (mTextures[i] == url)
            return static_cast<int>(i);
    return -1;
}

int QXTerrain::useTexture(const std::string& url)
{
    const int known = getTextureIndex(url);
    if (known >= 0)
        return known;
    // Appending leaves the indices handed out earlier valid. MAX_TEXTURE_CNT is not applied here;
    // a chunk trims its own file list to it.
    mTextures.push_back(url);
    return static_cast<int>(mTextures.size()) - 1;
}

float QXTerrain::getHeightVal(float x, float y, bool ground) const
{
    if (mTileSize <= 0 || mTile <= 0)
        return 0.0f;
    const std::vector<float>& grid = ground ? mGroundVals : mHeightVals;
    const int W = gridWidth();
    const int H = gridHeight();
    const float fx = x / static_cast<float>(mTileSize);
    const float fy = y / static_cast<float>(mTileSize);
    // The range is tested on the floats, since converting a NaN or a value beyond the int range to
    // int is undefined.
    if (!std::isfinite(fx) || !std::isfinite(fy) || fx <= -1.0f || fy <= -1.0f || fx >= W || fy >= H)
        return 0.0f;
    const int i = static_cast<int>(fx);
    const int j = static_cast<int>(fy);
    if (i < 0 || j < 0 || i + 1 >= W || j + 1 >= H)
        return 0.0f;
    const float dx = fx - static_cast<float>(i);
    const float dy = fy - static_cast<float>(j);
    const std::size_t base = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(W);
    const float a = grid[base];
    const float b = grid[base + 1];
    const float c = grid[base + static_cast<std::size_t>(W)];
    const float d = grid[base + static_cast<std::size_t>(W) + 1];
    // The cell is drawn as (a, b, c) and (c, b, d): the plane of the
    // triangle the point lies in.
    if (dx + dy <= 1.0f)
        return a + dx * (b - a) + dy * (c - a);
    // On the diagonal both formulas agree: with a 0, b 10, c 20, d 40 and dx and dy of 0.5, the
    // first gives 5 + 10 = 15 and this one 40 - 10 - 15 = 15. At dx 0.75, dy 0.5 the sum is 1.25,
    // so this triangle applies and gives 40 - 5 - 15 = 20.
    return d + (1.0f - dx) * (c - d) + (1.0f - dy) * (b - d);
}

void QXTerrain::genHeightVal()
{
    // The copy comes before the chunk updates, which read mGroundVals into their vertices. Chunks
    // not built yet are passed over and read the grids when they are built.
    mGroundVals = mHeightVals;
    for (std::size_t i = 0; i < mChunks.size(); ++i)
        if (mChunks[i] && mChunks[i]->isInited())
            mChunks[i]->updateGeometry(this, static_cast<int>(i));
}

void QXTerrain::setOrigin(float x, float y)
{
    // Chunks and flowers already placed keep their world matrix; the offset is read when addChunk
    // or addFlower next runs.
    mOriginX = x;
    mOriginY = y;
}

void QXTerrain::setLayers(QXDisplayContainer* terrainLayer, QXDisplayContainer* waterLayer,
                          QXDisplayContainer* flowerLayer)
{
    // These are weak references, so a layer deleted elsewhere reads as null. Shapes already shown
    // stay in the layer they are in.
    mTerrainLayer = terrainLayer;
    mWaterLayer = waterLayer;
    mFlowerLayer = flowerLayer;
}

void QXTerrain::setScene(QXScene* scene)
{
    mScene = scene;
}

void QXTerrain::addWater(QXWater* water, QXDisplayContainer* layer)
{
    if (!water || water->isDying())
        return;
    water->setHolder(this);
    mWaters.push_back(water);
    if (!layer)
        layer = mWaterLayer.get();
    if (layer)
        layer->addChild(water, -1);
}

void QXTerrain::addFlower(QXFlower* flower, QXDisplayContainer* layer)
{
    if (!flower || flower->isDying())
        return;
    // The offset is in the world matrix before the flower joins a layer, so it is not shown at its
    // terrain-local place.
    flower->worldMatrix = flower->getTransformMatrix();
    flower->worldMatrix.prependTranslation(mOriginX, mOriginY, 0.0f);
    flower->boundBoxStale = true;
    flower->setHolder(this);
    mFlowers.push_back(flower);
    if (!layer)
        layer = mFlowerLayer.get();
    if (layer)
        layer->addChild(flower, -1);
}

void QXTerrain::freeShape(QXDisplayObject* shape)
{
    if (!shape)
        return;
    // Terrain shapes only leave their parent on dispose: no event, nothing
    // a script could run in.
    if (QXDisplayContainer* parent = shape->getParent())
        parent->removeChild(shape, true);
    else
        shape->dispose();
    // The free may wait for the next flush, by which time the terrain can be gone, so the shape
    // lets go of its holder now.
    shape->setHolder(nullptr);
    QXLifetime::free(shape);
}

void QXTerrain::removeWater(QXWater* water)
{
    auto it = std::find(mWaters.begin(), mWaters.end(), water);
    if (it == mWaters.end())
        return;
    mWaters.erase(it);
    freeShape(water);
}

void QXTerrain::removeFlower(QXFlower* flower)
{
    auto it = std::find(mFlowers.begin(), mFlowers.end(), flower);
    if (it == mFlowers.end())
        return;
    mFlowers.erase(it);
    freeShape(flower);
}

void QXTerrain::cacheTerrain(const std::string& url, QXTerrain* terrain)
{
    // A url cached twice names the newer terrain; the earlier one is not freed here.
    if (terrain)
        cache()[url] = terrain;
}

QXTerrain* QXTerrain::cachedTerrain(const std::string& url)
{
    auto& table = cache();
    auto it = table.find(url);
    return it == table.end() ? nullptr : it->second;
}

std::vector<std::string> QXTerrain::cachedUrls()
{
    std::vector<std::string> urls;
    for (const auto& entry : cache())
        urls.push_back(entry.first);
    return urls;
}

void QXTerrain::releaseTerrain(const std::string& url)
{
    QXTerrain* terrain = cachedTerrain(url);
    if (!terrain)
        return;
    // Out of the cache first, so lookups made during the rest no longer find this terrain under
    // the url. The terrain itself is freed last, because blockNames still needs its sizes.
    cache().erase(url);
    const std::size_t slash = url.find_last_of('/');
    // The folder keeps its slash: maps/a/scene.bin gives maps/a/, and a url without a slash gives
    // an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : url.substr(0, slash + 1);
    if (QXAssets* assets = QXAssets::instance) {
        for (const std::string& name : terrain->blockNames()) {
            const std::string blockUrl = folder + name;
            // A block still listed in the step loader leaves it before the
            // asset queue frees it.
            QXObject* block = assets->getTerrainObj(blockUrl);
            if (block && QXStepLoader::instance)
                QXStepLoader::instance->removeStep(block);
            // Nothing but the terrain used the block: it goes with its entry.
            assets->freeResource(blockUrl);
        }
    }
    QXLifetime::free(terrain);
}
