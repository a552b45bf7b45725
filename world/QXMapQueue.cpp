#include "world/QXMapQueue.h"

#include <algorithm>
#include <cmath>

#include "assets/QXAssets.h"
#include "core/QXLifetime.h"
#include "display/QXImage.h"
#include "display/QXStage.h"
#include "render/QXTexture.h"
#include "world/QXMap.h"
#include "world/QXMapUnit.h"
#include "world/QXTileUrl.h"

QX_DEFINE_TYPE(QXMapQueue, QXDisplayContainer)

namespace {

// A float truncated toward zero, kept inside a range that later sums
// cannot overflow.
int clampCell(float v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::max(-1.0e8f, std::min(1.0e8f, v)));
}

void moveTo(QXDisplayObject* object, float x, float y)
{
    object->setPositionX(x);
    object->setPositionY(y);
}

void stageSize(float& w, float& h)
{
    QXStage* stage = QXStage::instance();
    w = stage ? stage->getWidth() : 0.0f;
    h = stage ? stage->getHeight() : 0.0f;
}

}  // namespace

QXMapQueue::~QXMapQueue()
{
    cancelLoading();
    for (QXWeakRef<QXMapUnit>& ref : mOwned) {
        QXMapUnit* unit = ref.get();
        if (!unit)
            continue;
        // An image deleted without its dispose keeps the count it holds on
        // its picture: let go of it here, or the picture stays for ever.
        unit->setTexture(nullptr);
        QXLifetime::free(unit);
    }
}

void QXMapQueue::cancelLoading()
{
    if (!mLoadingUrl.empty() && QXAssets::instance) {
        const QXFunction handler = QXFunction::fromMethod(this, &QXMapQueue::onLoaded);
        QXAssets::instance->removeFailureListener(mLoadingUrl, handler);
        QXAssets::instance->removeLoad(mLoadingUrl, handler);
    }
    mLoadingUrl.clear();
    loading.reset(nullptr);
}

void QXMapQueue::dispose()
{
    cancelLoading();
    for (auto& slot : units) {
        QXMapUnit* unit = slot.get();
        if (!unit)
            continue;
        if (unit->parent)
            unit->parent->removeChild(unit, true);
        else
            unit->dispose();
    }
    // Owned units were made auto-disposing: the pool deletes them now.
    mOwned.clear();
    units.clear();
    loadStack.clear();
    QXDisplayContainer::dispose();
}

void QXMapQueue::render(QXRenderStateStack* stack)
{
    if (mDrawing)
        return;
    mDrawing = true;
    QXWeakRef<QXMapQueue> self(this);
    QXDisplayContainer::render(stack);
    if (self)
        mDrawing = false;
}

void QXMapQueue::init(QXMap* owner, int loadPriority)
{
    map = owner;
    priority = loadPriority;
    QXAStar* grid = owner ? owner->getAStar() : nullptr;
    units.clear();
    if (!grid)
        return;
    units.resize(grid->tiles.size());
    for (std::size_t i = 0; i < grid->tiles.size(); ++i) {
        const QXAStarTile& cell = grid->tiles[i];
        if ((isPicture ? cell.picID : cell.occID) == 0)
            continue;
        auto* unit = new QXMapUnit();
        unit->autoDispose = true;
        unit->mapCol = cell.col;
        unit->mapRow = cell.row;
        if (isPicture) {
            moveTo(unit, static_cast<float>(grid->tileSizeX * (cell.col & ~1)),
                   static_cast<float>(grid->tileSizeY * (cell.row & ~1)));
            unit->setZOrder((cell.col % 2 == 0 && cell.row % 2 == 0) ? 1 : 0);
        } else {
            moveTo(unit, static_cast<float>(grid->tileSizeX * cell.col),
                   static_cast<float>(grid->tileSizeY * cell.row));
            unit->setOffset(0.0f, static_cast<float>(grid->tileSizeY));
            unit->setPivot(0.0f, 1.0f);
            unit->setZOrder(grid->tileSizeY * cell.row);
        }
        units[i] = unit;
        unit->ownedSlot = mOwned.size();
        mOwned.emplace_back(unit);
    }
}

void QXMapQueue::forgetUnit(QXMapUnit* unit)
{
    if (!unit)
        return;
    // A map cleared cell by cell calls this once a cell: the unit's own
    // slots find it, where a search of the layer would cost the whole map
    // each time. A stack entry is left as a hole, skipped when reached.
    if (unit->stackLayer == this && unit->stackSlot < loadStack.size() && loadStack[unit->stackSlot].get() == unit)
        loadStack[unit->stackSlot].reset(nullptr);
    unit->stackLayer = nullptr;
    unit->stackSlot = QXMapUnit::kNoSlot;
    dropStaleTop();
    if (unit->ownedSlot < mOwned.size() && mOwned[unit->ownedSlot].get() == unit) {
        mOwned[unit->ownedSlot].reset(nullptr);
        unit->ownedSlot = QXMapUnit::kNoSlot;
    }
    if (loading.get() == unit) {
        cancelLoading();
        loadNext();
    }
}

bool QXMapQueue::isQueued(std::size_t index) const
{
    const QXMapUnit* unit = index < loadStack.size() ? loadStack[index].get() : nullptr;
    return unit && unit->stackLayer == this && unit->stackSlot == index;
}

void QXMapQueue::dropStaleTop()
{
    // Holes and entries a later push took over are never loaded; trimmed
    // off the top, an empty stack still tells there is no work.
    while (!loadStack.empty() && !isQueued(loadStack.size() - 1))
        loadStack.pop_back();
}

void QXMapQueue::push(QXMapUnit* unit)
{
    // A unit set in two cells is queued once: its picture is the same.
    if (unit->stackLayer == this && unit->stackSlot < loadStack.size() && loadStack[unit->stackSlot].get() == unit)
        return;
    unit->stackLayer = this;
    unit->stackSlot = loadStack.size();
    loadStack.push_back(unit);
}

std::size_t QXMapQueue::queuedUnits() const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < loadStack.size(); ++i)
        count += isQueued(i) ? 1 : 0;
    return count;
}

void QXMapQueue::place(QXMapUnit* unit)
{
    QXDisplayContainer* roles = QXMap::sRoleCont.get();
    if (!isPicture && roles)
        roles->addChild(unit);
    else
        addChild(unit);
}

void QXMapQueue::updateQueue(float x, float y, float scale)
{
    QXMap* owner = map.get();
    QXAStar* grid = owner ? owner->getAStar() : nullptr;
    if (isDying() || !grid || grid->tileSizeX == 0 || grid->tileSizeY == 0 || !(scale != 0.0f))
        return;
    if (this->x != 0.0f)
        x += this->x * scale;
    if (this->y != 0.0f)
        y += this->y * scale;
    float w, h;
    stageSize(w, h);
    const float sx = static_cast<float>(grid->tileSizeX);
    const float sy = static_cast<float>(grid->tileSizeY);
    const int cs = clampCell(-(x / scale) / sx);
    const int ce = clampCell(std::ceil((w - x) / scale / sx));
    const int rs = clampCell(-(y / scale) / sy);
    const int re = clampCell(std::ceil((h - y) / scale / sy));
    QXDisplayContainer* roles = QXMap::sRoleCont.get();
    if (!refresh && cs == colStart && ce == colEnd && rs == rowStart && re == rowEnd) {
        if (!isPicture && roles) {
            for (int i = roles->numChildren() - 1; i >= 0; --i) {
                auto* unit = dynamic_cast<QXMapUnit*>(roles->getChildAt(i));
                if (unit)
                    moveTo(unit, sx * unit->mapCol + x, sy * unit->mapRow + y);
            }
        }
        return;
    }
    refresh = false;
    colStart = cs;
    colEnd = ce;
    rowStart = rs;
    rowEnd = re;
    if (!isPicture && roles) {
        for (int i = roles->numChildren() - 1; i >= 0; --i) {
            QXDisplayObject* child = roles->getChildAt(i);
            if (child && child->isTypeAs(&QXMapUnit::sType))
                roles->removeChild(child, false);
        }
    } else {
        removeChildren(false);
    }
    loadStack.clear();
    const int c0 = std::max(0, isPicture ? cs - 1 : cs - 15);
    const int c1 = std::min(grid->tileXNum, isPicture ? ce + 1 : ce);
    const int r0 = std::max(0, isPicture ? rs - 1 : rs);
    const int r1 = std::min(grid->tileYNum, isPicture ? re : re + 25);
    for (int row = r0; row < r1; ++row) {
        for (int col = c0; col < c1; ++col) {
            const std::size_t index = static_cast<std::size_t>(col) +
                                      static_cast<std::size_t>(row) * static_cast<std::size_t>(grid->tileXNum);
            QXMapUnit* unit = index < units.size() ? units[index].get() : nullptr;
            if (!unit)
                continue;
            if (!isPicture && roles)
                moveTo(unit, sx * unit->mapCol + x, sy * unit->mapRow + y);
            if (unit->getTexture() && unit->reload) {
                unit->setTexture(nullptr);
                unit->setFrameUrls("", 0, 0, false);
                unit->reload = false;
            }
            if (QXTexture* texture = unit->getTexture()) {
                if (isPicture) {
                    addChild(unit);
                } else {
                    const bool offScreen = texture->getWidth() + unit->x <= 0.0f &&
                                           sy + unit->y - static_cast<float>(texture->getHeight()) >= h;
                    if (!offScreen)
                        place(unit);
                }
            } else if (unit != loading.get()) {
                push(unit);
            }
        }
    }
    if (!loadStack.empty()) {
        updateMinimap();
        loadNext();
    }
}

void QXMapQueue::loadNext()
{
    // The asset queue completes a picture it already keeps inside
    // loadTexture, and the handler then asks for the next one. Taken in
    // turn by this loop, a view of thousands of cells sharing a picture
    // costs one stack level, not one per cell: a call from inside the loop
    // only tells it to go on.
    if (mInLoadNext) {
        mLoadAgain = true;
        return;
    }
    QXWeakRef<QXMapQueue> self(this);
    mInLoadNext = true;
    do {
        mLoadAgain = false;
        requestNext();
        // Scripts among the listeners of a picture may delete this layer:
        // its memory waits for the next flush, and nothing more is asked.
        if (!self)
            return;
    } while (mLoadAgain);
    mInLoadNext = false;
}

void QXMapQueue::requestNext()
{
    while (true) {
        QXMap* owner = map.get();
        QXAStar* grid = owner ? owner->getAStar() : nullptr;
        // Units deleted by a script while queued are skipped, as are the
        // cells cleared meanwhile.
        dropStaleTop();
        if (loadStack.empty()) {
            updateMinimap();
            return;
        }
        if (loading.get() || !grid)
            return;
        // The unit of the request in flight was deleted: its picture is
        // wanted no more, and must not reach the unit loaded next.
        if (!mLoadingUrl.empty())
            cancelLoading();
        QXMapUnit* unit = loadStack.back().get();
        loadStack.pop_back();
        unit->stackLayer = nullptr;
        unit->stackSlot = QXMapUnit::kNoSlot;
        QXAStarTile* cell = grid->getCell(unit->mapCol, unit->mapRow);
        const int id = cell ? (isPicture ? cell->picID : cell->occID) : 0;
        if (id == 0)
            continue;
        const int file = isPicture ? cell->picFile : cell->occFile;
        const uint8_t anim = isPicture ? cell->picAnim : cell->occAnim;
        const std::string& prefix = isPicture ? QXMap::sTilePicPath : QXMap::sOccPicPath;
        const int frames = QXTileUrl::frameCount(anim);
        if (frames >= 2) {
            unit->setFrameUrls(QXTileUrl::folder(prefix, file), QXTileUrl::firstNumber(id, QXMap::sFillZero), frames,
                               QXMap::sFillZero);
            unit->frameRateValue = QXTileUrl::frameRate(anim);
        } else {
            unit->frameRateValue = 0;
        }
        unit->setBlendType(QXTileUrl::blendType(anim));
        loading = unit;
        mLoadingUrl = QXTileUrl::url(prefix, file, id, 0, QXMap::sFillZero);
        unit->resUrl = mLoadingUrl;
        QXAssets* assets = QXAssets::instance;
        if (!assets) {
            cancelLoading();
            return;
        }
        const QXFunction handler = QXFunction::fromMethod(this, &QXMapQueue::onLoaded);
        assets->setFailureListener(mLoadingUrl, handler);
        assets->loadTexture(mLoadingUrl, std::string(), handler, priority);
        return;
    }
}

void QXMapQueue::onLoaded(void*)
{
    // The request of a unit a script deleted meanwhile still ends here: it
    // frees the layer for the next picture all the same.
    if (mLoadingUrl.empty())
        return;
    QXMapUnit* unit = loading.get();
    if (QXAssets::instance)
        QXAssets::instance->removeFailureListener(mLoadingUrl, QXFunction::fromMethod(this, &QXMapQueue::onLoaded));
    // Also the failure listener. A picture whose url is aliased to another
    // kind of file arrives as what the queue built for it: only a texture
    // the queue holds for the url is taken, anything else fails the unit.
    QXAssets* assets = QXAssets::instance;
    auto* texture = assets ? dynamic_cast<QXTexture*>(assets->getTexture(mLoadingUrl)) : nullptr;
    if (unit && texture) {
        unit->setTexture(texture);
        if (unit->frameRateValue > 0)
            unit->setFrameRate(static_cast<float>(unit->frameRateValue), 0, false);
        place(unit);
    }
    mLoadingUrl.clear();
    loading.reset(nullptr);
    loadNext();
}

void QXMapQueue::updateMinimap()
{
    QXMap* owner = map.get();
    if (!owner || !owner->getMinimap())
        return;
    const bool busy = (owner->getPicLayer() && owner->getPicLayer()->hasWork()) ||
                      (owner->getOccLayer() && owner->getOccLayer()->hasWork());
    owner->getMinimap()->setVisible(busy);
}
