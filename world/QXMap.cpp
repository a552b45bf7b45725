#include "world/QXMap.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "core/QXByteArray.h"
#include "core/QXLifetime.h"
#include "core/QXUtils.h"
#include "display/QXImage.h"
#include "display/QXLayer.h"
#include "world/QXMapQueue.h"
#include "world/QXMapUnit.h"

QX_DEFINE_TYPE(QXMap, QXDisplayContainer)

std::string QXMap::sTilePicPath;
std::string QXMap::sOccPicPath;
bool QXMap::sFillZero = false;
QXWeakRef<QXDisplayContainer>& QXMap::sRoleCont = QXLayer::sRoleContainer;

namespace {

constexpr uint32_t kHeaderBytes = 20;

// Columns or rows of tile pictures: ceil in single precision, 0 for a tile
// size of 0. The sides come from the file and are read as unsigned, so a
// small tile under a huge side gives more cells than an int holds: -1 then.
int32_t tileCells(int32_t side, int32_t tile)
{
    if (tile == 0)
        return 0;
    const float n =
        std::ceil(static_cast<float>(static_cast<uint32_t>(side)) / static_cast<float>(static_cast<uint32_t>(tile)));
    return n < 2147483648.0f ? static_cast<int32_t>(n) : -1;
}

// Removes a child of the map with disposal, or disposes it when it has no
// parent.
void disposeChild(QXDisplayObject* object)
{
    if (!object)
        return;
    if (object->parent)
        object->parent->removeChild(object, true);
    else
        object->dispose();
}

}  // namespace

QXMap::~QXMap()
{
    // Layers and minimap not yet disposed (nor deleted by a script) belong
    // to the map.
    QXLifetime::free(picLayer.get());
    QXLifetime::free(occLayer.get());
    QXLifetime::free(minimap.get());
}

void QXMap::dropLayers()
{
    QXDisplayObject* parts[3] = {picLayer.get(), occLayer.get(), minimap.get()};
    picLayer = nullptr;
    occLayer = nullptr;
    minimap = nullptr;
    for (QXDisplayObject* part : parts) {
        if (part)
            disposeChild(part);
    }
}

void QXMap::dispose()
{
    dropLayers();
    QXDisplayContainer::dispose();
}

void QXMap::render(QXRenderStateStack* stack)
{
    if (mDrawing)
        return;
    mDrawing = true;
    QXWeakRef<QXMap> self(this);
    QXDisplayContainer::render(stack);
    // A map deleted during its draw keeps its memory until the next flush,
    // and is never drawn again.
    if (self)
        mDrawing = false;
}

std::string QXMap::nameFromUrl(const std::string& url)
{
    std::string name = QXUtils::trimPostfix(QXUtils::getFilename(url));
    const std::size_t cut = name.find('_');
    if (cut != std::string::npos)
        name.erase(cut);
    return name;
}

bool QXMap::init(QXByteArray& bytes, const std::string& url)
{
    resUrl = url;
    setName(nameFromUrl(url));
    // The path finder stays the same object: a script may hold it.
    QXAStar& finder = pathFinder();
    finder.initEmpty(0, 0, 0, 0);
    mHasGrid = false;
    bytes.setPosition(0);
    bool ok = bytes.bytesAvailable() >= kHeaderBytes;
    if (ok) {
        mapWidth = bytes.readInt();
        mapHeight = bytes.readInt();
        bgWidth = bytes.readInt();
        bgHeight = bytes.readInt();
        tileWidth = bytes.readUnsignedShort();
        tileHeight = bytes.readUnsignedShort();
        tileCol = tileCells(mapWidth, tileWidth);
        tileRow = tileCells(mapHeight, tileHeight);
        if (tileCol < 0 || tileRow < 0) {
            tileCol = 0;
            tileRow = 0;
            ok = false;
        } else {
            ok = finder.read(bytes, static_cast<uint32_t>(mapWidth), static_cast<uint32_t>(mapHeight));
            mHasGrid = ok;
        }
    }
    bytes.clear();
    return ok;
}

bool QXMap::initWithEmpty(float width, float height, float sizeX, float sizeY)
{
    if (mHasGrid)
        return false;
    // Out-of-range floats are not truncated into integers: refused.
    if (!(width >= 0.0f && width < 2147483648.0f && height >= 0.0f && height < 2147483648.0f && sizeX >= 0.0f &&
          sizeX < 65536.0f && sizeY >= 0.0f && sizeY < 65536.0f))
        return false;
    QXAStar* grid = &pathFinder();
    if (!grid->initEmpty(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint16_t>(sizeX),
                         static_cast<uint16_t>(sizeY)))
        return false;
    mapWidth = static_cast<int32_t>(width);
    mapHeight = static_cast<int32_t>(height);
    // Left at 0, an empty map would be written with a tile size of 0, and
    // read back with no tile columns at all.
    tileWidth = grid->tileSizeX;
    tileHeight = grid->tileSizeY;
    tileCol = static_cast<int32_t>(grid->tileXNum);
    tileRow = static_cast<int32_t>(grid->tileYNum);
    mHasGrid = true;
    return true;
}

QXAStar& QXMap::pathFinder()
{
    if (!aStar)
        aStar = std::make_unique<QXAStar>();
    return *aStar;
}

bool QXMap::writeByteArray(QXByteArray& bytes)
{
    if (!mHasGrid)
        return false;
    bool ok = bytes.writeInt(mapWidth) && bytes.writeInt(mapHeight) && bytes.writeInt(bgWidth) &&
              bytes.writeInt(bgHeight) && bytes.writeShort(tileWidth) && bytes.writeShort(tileHeight);
    int dropped = 0;
    ok = ok && aStar->write(bytes, &dropped);
    if (dropped > 0)
        std::printf("QXMap: %d cells hold pictures their weather id does not store; %s drops them\n", dropped,
                    resUrl.empty() ? "the saved map" : resUrl.c_str());
    return ok;
}

void QXMap::initMapQueue(int priority)
{
    if (occLayer || !mHasGrid)
        return;
    int64_t units = 0;
    for (const QXAStarTile& cell : aStar->tiles)
        units += (cell.picID != 0) + (cell.occID != 0);
    if (units > kMaxMapUnits) {
        std::printf("QXMap: initMapQueue: %s has %lld cell pictures, beyond %lld; no picture layers made\n",
                    resUrl.empty() ? "the map" : resUrl.c_str(), static_cast<long long>(units),
                    static_cast<long long>(kMaxMapUnits));
        std::fflush(stdout);
        return;
    }
    // Made here, deleted by the dispose pool once the map disposes them.
    auto* pictures = new QXMapQueue();
    picLayer = pictures;
    pictures->autoDispose = true;
    pictures->isPicture = true;
    // The picture layer goes just under the occlusion layer; the lowest
    // priority has none under it and shares it.
    pictures->init(this, priority > INT_MIN ? priority - 1 : priority);
    addChild(pictures);
    auto* occlusion = new QXMapQueue();
    occLayer = occlusion;
    occlusion->autoDispose = true;
    occlusion->isPicture = false;
    occlusion->init(this, priority);
    addChild(occlusion);
}

void QXMap::initMinimap(const std::string& url, int priority)
{
    if (minimap)
        return;
    auto* picture = new QXImage();
    minimap = picture;
    picture->autoDispose = true;
    picture->setTextureFile(url, priority);
    picture->setVisible(false);
    addChild(picture, 0);
}

void QXMap::updateQueue(float x, float y, float scale)
{
    if (!occLayer.get())
        return;
    if (QXMapQueue* pictures = picLayer.get())
        pictures->updateQueue(x, y, scale);
    // The ground layer's requests may complete at once and reach a script,
    // which may delete the occlusion layer or the map: read again.
    if (QXMapQueue* occlusion = occLayer.get())
        occlusion->updateQueue(x, y, scale);
}

QXMapUnit* QXMap::getMapUnit(int col, int row, bool isPicture)
{
    QXMapQueue* layer = isPicture ? picLayer.get() : occLayer.get();
    if (!layer || !mHasGrid)
        return nullptr;
    // Column and row are checked on their own: a combined index alone would
    // let a column past the edge name a cell of the next row.
    if (col < 0 || row < 0 || col >= aStar->tileXNum || row >= aStar->tileYNum)
        return nullptr;
    const std::size_t index =
        static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(aStar->tileXNum);
    return index < layer->units.size() ? layer->units[index].get() : nullptr;
}

void QXMap::setMapUnit(int col, int row, QXMapUnit* unit, bool isPicture, bool disposeOld, bool refresh)
{
    QXMapQueue* layer = isPicture ? picLayer.get() : occLayer.get();
    if (!layer || !mHasGrid || col < 0 || row < 0 || col >= aStar->tileXNum || row >= aStar->tileYNum)
        return;
    const std::size_t index =
        static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(aStar->tileXNum);
    if (index >= layer->units.size())
        return;
    QXMapUnit* old = layer->units[index].get();
    // A replaced unit is let go of as with a cleared cell when asked: a unit
    // left on the load stack or loading would be shown in a cell it no
    // longer belongs to.
    if (disposeOld && old && old != unit) {
        layer->forgetUnit(old);
        disposeChild(old);
    }
    layer->units[index] = unit;
    layer->refresh = refresh;
}
