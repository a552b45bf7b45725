#include "world/QXAStar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/QXByteArray.h"
#include "core/QXPointVector.h"

namespace {

// Neighbour steps in the order they are listed and visited.
const int kSteps[8][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
constexpr int kStepCost = 10;

// A float quotient truncated toward zero, kept inside int range.
int truncCell(float q)
{
    if (std::isnan(q))
        return -(1 << 30);
    if (q >= 1073741824.0f)
        return 1 << 30;
    if (q <= -1073741824.0f)
        return -(1 << 30);
    return static_cast<int>(q);
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

}  // namespace

QXAStar::~QXAStar()
{
    destroyObservers().notify(this);
}

QXAStar::DestroyObservers& QXAStar::destroyObservers()
{
    // Never destroyed: a grid destroyed at exit still tells the list.
    static DestroyObservers* observers = new DestroyObservers;
    return *observers;
}

QXPointVector& QXAStar::sharedResult()
{
    static QXPointVector shared;
    return shared;
}

int32_t QXAStar::cellsFor(uint32_t mapSide, uint32_t cellSide)
{
    if (cellSide == 0)
        return 0;
    const float n = std::ceil(static_cast<float>(mapSide) / static_cast<float>(cellSide));
    if (n > static_cast<float>(kMaxSide))
        return -1;
    return static_cast<int32_t>(n);
}

bool QXAStar::initEmpty(uint32_t mapWidth, uint32_t mapHeight, uint16_t sizeX, uint16_t sizeY)
{
    tiles.clear();
    openList.clear();
    tileXNum = 0;
    tileYNum = 0;
    tileSizeX = sizeX;
    tileSizeY = sizeY;
    const int32_t cols = cellsFor(mapWidth, sizeX);
    const int32_t rows = cellsFor(mapHeight, sizeY);
    if (cols < 0 || rows < 0 || static_cast<int64_t>(cols) * rows > kMaxCells)
        return false;
    tileXNum = cols;
    tileYNum = rows;
    tiles.resize(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tiles[i].col = static_cast<int32_t>(i % static_cast<std::size_t>(cols));
        tiles[i].row = static_cast<int32_t>(i / static_cast<std::size_t>(cols));
    }
    return true;
}

bool QXAStar::read(QXByteArray& bytes, uint32_t mapWidth, uint32_t mapHeight)
{
    if (bytes.bytesAvailable() < 4)
        return false;
    const uint16_t sizeX = bytes.readUnsignedShort();
    const uint16_t sizeY = bytes.readUnsignedShort();
    const int32_t cols = cellsFor(mapWidth, sizeX);
    const int32_t rows = cellsFor(mapHeight, sizeY);
    // Every record takes at least one byte: a count above what is left is a
    // lie of the header, refused before anything is allocated.
    if (cols < 0 || rows < 0 || static_cast<int64_t>(cols) * rows > bytes.bytesAvailable() ||
        !initEmpty(mapWidth, mapHeight, sizeX, sizeY))
        return false;
    for (QXAStarTile& cell : tiles) {
        if (bytes.bytesAvailable() < 1)
            break;
        cell.tile = bytes.readUnsignedByte();
        uint32_t need = 0;
        need += (cell.tile & 0x10) ? 4 : 0;
        need += (cell.tile & 0x20) ? 1 : 0;
        need += (cell.tile & 0x40) ? 4 : 0;
        need += (cell.tile & 0x80) ? 1 : 0;
        if (bytes.bytesAvailable() < need)
            break;
        if (cell.tile & 0x10) {
            cell.picFile = bytes.readUnsignedShort();
            cell.picID = bytes.readUnsignedShort();
        }
        if (cell.tile & 0x20)
            cell.picAnim = bytes.readUnsignedByte();
        if (cell.tile & 0x40) {
            cell.occFile = bytes.readUnsignedShort();
            cell.occID = bytes.readUnsignedShort();
        }
        if (cell.tile & 0x80)
            cell.occAnim = bytes.readUnsignedByte();
        if (&cell == &tiles.back())
            return true;
    }
    if (tiles.empty())
        return true;
    // Short data: the map is refused as a whole.
    tiles.clear();
    tileXNum = 0;
    tileYNum = 0;
    return false;
}

bool QXAStar::write(QXByteArray& bytes, int* dropped) const
{
    bool ok = bytes.writeShort(tileSizeX) && bytes.writeShort(tileSizeY);
    int lost = 0;
    for (const QXAStarTile& cell : tiles) {
        if (!ok)
            break;
        const uint8_t t = cell.tile;
        if ((!(t & 0x10) && (cell.picFile || cell.picID)) || (!(t & 0x20) && cell.picAnim) ||
            (!(t & 0x40) && (cell.occFile || cell.occID)) || (!(t & 0x80) && cell.occAnim))
            ++lost;
        ok = bytes.writeByte(t);
        if (ok && (t & 0x10))
            ok = bytes.writeShort(cell.picFile) && bytes.writeShort(cell.picID);
        if (ok && (t & 0x20))
            ok = bytes.writeByte(cell.picAnim);
        if (ok && (t & 0x40))
            ok = bytes.writeShort(cell.occFile) && bytes.writeShort(cell.occID);
        if (ok && (t & 0x80))
            ok = bytes.writeByte(cell.occAnim);
    }
    if (dropped)
        *dropped = lost;
    return ok;
}

QXAStarTile* QXAStar::getCell(int col, int row)
{
    if (col < 0 || row < 0 || col >= tileXNum || row >= tileYNum)
        return nullptr;
    return &tiles[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(tileXNum)];
}

QXAStarTile* QXAStar::cellAt(float x, float y)
{
    if (tileSizeX == 0 || tileSizeY == 0)
        return nullptr;
    return getCell(truncCell(x / static_cast<float>(tileSizeX)), truncCell(y / static_cast<float>(tileSizeY)));
}

void QXAStar::dropNeighbours(QXAStarTile* cell)
{
    cell->neighbours.clear();
    cell->hasNeighbours = false;
    for (const auto& step : kSteps) {
        if (QXAStarTile* n = getCell(cell->col + step[0], cell->row + step[1])) {
            n->neighbours.clear();
            n->hasNeighbours = false;
        }
    }
}

void QXAStar::storeTile(QXAStarTile* cell, uint8_t value)
{
    const bool wasOpen = (cell->tile & QXAStarTile::NOT_WALKABLE) == 0;
    cell->tile = value;
    // A cell opened after its neighbours were expanded would stay out of
    // their cached lists and unreachable.
    if (wasOpen != ((value & QXAStarTile::NOT_WALKABLE) == 0))
        dropNeighbours(cell);
}

int QXAStar::getBlock(int col, int row)
{
    QXAStarTile* cell = getCell(col, row);
    return cell ? cell->block : 0;
}

void QXAStar::setBlock(int col, int row, int value)
{
    QXAStarTile* cell = getCell(col, row);
    if (!cell || cell->block == static_cast<uint8_t>(value))
        return;
    cell->block = static_cast<uint8_t>(value);
    dropNeighbours(cell);
}

bool QXAStar::isWalkable(float x, float y)
{
    QXAStarTile* cell = cellAt(x, y);
    return cell && cell->isPassable();
}

void QXAStar::setWalkable(float x, float y, bool walkable)
{
    if (QXAStarTile* cell = cellAt(x, y))
        storeTile(cell,
                  walkable ? (cell->tile & ~QXAStarTile::NOT_WALKABLE) : (cell->tile | QXAStarTile::NOT_WALKABLE));
}

bool QXAStar::flag(float x, float y, uint8_t bit)
{
    QXAStarTile* cell = cellAt(x, y);
    return cell && (cell->tile & bit) != 0;
}

void QXAStar::setFlag(float x, float y, uint8_t bit, bool on)
{
    if (QXAStarTile* cell = cellAt(x, y))
        cell->tile = on ? (cell->tile | bit) : (cell->tile & ~bit);
}

int QXAStar::getWeatherID(float x, float y)
{
    QXAStarTile* cell = cellAt(x, y);
    return cell ? cell->tile >> 4 : -1;
}

void QXAStar::setWeatherID(float x, float y, int id)
{
    if (QXAStarTile* cell = cellAt(x, y))
        cell->tile = static_cast<uint8_t>((cell->tile & 0x0F) | ((static_cast<uint32_t>(id) << 4) & 0xFF));
}

int QXAStar::getTile(float x, float y)
{
    QXAStarTile* cell = cellAt(x, y);
    return cell ? cell->tile : -1;
}

void QXAStar::setTile(float x, float y, int value)
{
    if (QXAStarTile* cell = cellAt(x, y))
        storeTile(cell, static_cast<uint8_t>(value));
}

#define QX_ASTAR_FIELD(Name, field, Type)                \
    int QXAStar::get##Name(float x, float y)             \
    {                                                    \
        QXAStarTile* cell = cellAt(x, y);                \
        return cell ? cell->field : -1;                  \
    }                                                    \
    void QXAStar::set##Name(float x, float y, int value) \
    {                                                    \
        if (QXAStarTile* cell = cellAt(x, y))            \
            cell->field = static_cast<Type>(value);      \
    }

QX_ASTAR_FIELD(PicFile, picFile, uint16_t)
QX_ASTAR_FIELD(PicID, picID, uint16_t)
QX_ASTAR_FIELD(PicAnim, picAnim, uint8_t)
QX_ASTAR_FIELD(OccFile, occFile, uint16_t)
QX_ASTAR_FIELD(OccID, occID, uint16_t)
QX_ASTAR_FIELD(OccAnim, occAnim, uint8_t)

#undef QX_ASTAR_FIELD

bool QXAStar::passable(int col, int row)
{
    QXAStarTile* cell = getCell(col, row);
    return cell && cell->isPassable();
}

bool QXAStar::lineTest(int c0, int r0, int c1, int r1, int64_t* cells)
{
    int64_t looked = 0;
    const int dc = c1 - c0;
    const int dr = r1 - r0;
    const int sc = sign(dc);
    const int sr = sign(dr);
    bool clear = true;
    if (dc == 0 || dr == 0 || std::abs(dc) == std::abs(dr)) {
        int c = c0 + sc;
        int r = r0 + sr;
        while (clear && (c != c1 || r != r1)) {
            ++looked;
            clear = passable(c, r);
            c += sc;
            r += sr;
        }
    } else {
        // The cells within 1 + |k| rows of the line in each column: only
        // those rows are walked, not the whole box between the ends (the
        // box of a long line is the square of its length). The range is
        // widened by a row for the float rounding of y; the test itself
        // picks the cells.
        const float k = static_cast<float>(dr) / static_cast<float>(dc);
        const float reach = std::fabs(k) + 2.0f;
        const int lo = std::min(r0, r1), hi = std::max(r0, r1);
        float y = static_cast<float>(r0);
        for (int c = c0; clear; c += sc) {
            const int from = std::max(lo, static_cast<int>(std::floor(y - reach)));
            const int to = std::min(hi, static_cast<int>(std::ceil(y + reach)));
            for (int r = from; r <= to; ++r) {
                ++looked;
                if (std::fabs(static_cast<float>(r) - y) - std::fabs(k) <= 1.0f && !passable(c, r)) {
                    clear = false;
                    break;
                }
            }
            if (c == c1)
                break;
            y += static_cast<float>(sc) * k;
        }
    }
    if (cells)
        *cells += looked;
    return clear;
}

namespace {

// One ring of the goal search: the border of the square of cells within d
// of the target (tc, tr), numbered in the order the search takes them: the
// top row (tr - d) from the left, then each row between, its left cell
// before its right one, then the bottom row (tr + d).
struct Ring {
    int64_t tc, tr, d;

    int64_t size() const { return d == 0 ? 1 : 8 * d; }
    int64_t middleStart() const { return 2 * d + 1; }
    int64_t bottomStart() const { return 6 * d - 1; }

    void cellAt(int64_t i, int64_t& c, int64_t& r) const
    {
        if (d == 0) {
            c = tc;
            r = tr;
        } else if (i < middleStart()) {
            c = tc - d + i;
            r = tr - d;
        } else if (i < bottomStart()) {
            const int64_t m = i - middleStart();
            r = tr - d + 1 + m / 2;
            c = m % 2 == 0 ? tc - d : tc + d;
        } else {
            c = tc - d + (i - bottomStart());
            r = tr + d;
        }
    }

    // The index of (c, r), or -1 when it is not on the ring.
    int64_t indexOf(int64_t c, int64_t r) const
    {
        if (std::max(std::llabs(c - tc), std::llabs(r - tr)) != d)
            return -1;
        if (d == 0)
            return 0;
        if (r == tr - d)
            return c - (tc - d);
        if (r == tr + d)
            return bottomStart() + c - (tc - d);
        return middleStart() + 2 * (r - (tr - d + 1)) + (c == tc - d ? 0 : 1);
    }
};

int64_t clampTo(int64_t v, int64_t lo, int64_t hi)
{
    return std::min(std::max(v, lo), hi);
}

// Squared distances stay below 2^64: targets are within 2^30 cells of the
// grid and rings reach at most the grid's far side beyond them.
uint64_t squared(int64_t c, int64_t r, int64_t sc, int64_t sr)
{
    const uint64_t dc = static_cast<uint64_t>(std::llabs(c - sc));
    const uint64_t dr = static_cast<uint64_t>(std::llabs(r - sr));
    return dc * dc + dr * dr;
}

// The first candidate from index `from` on that is nearest (sc, sr), found
// per side of the ring instead of cell by cell, so a ring far larger than
// the grid costs no more than a small one.
int64_t firstNearest(const Ring& ring, int64_t from, int64_t sc, int64_t sr)
{
    int64_t best = -1;
    uint64_t bestDistance = 0;
    auto offer = [&](int64_t index) {
        int64_t c, r;
        ring.cellAt(index, c, r);
        const uint64_t distance = squared(c, r, sc, sr);
        if (best < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    };
    const int64_t d = ring.d;
    if (d == 0)
        return from == 0 ? 0 : -1;
    // Top row: distance falls towards the start's column, then rises.
    if (from < ring.middleStart()) {
        const int64_t lo = ring.tc - d + from, hi = ring.tc + d;
        offer(clampTo(sc, lo, hi) - (ring.tc - d));
    }
    // The rows between: the row nearest the start's row wins; within a row
    // the left cell comes first.
    if (from < ring.bottomStart()) {
        int64_t m = std::max<int64_t>(from, ring.middleStart()) - ring.middleStart();
        if (m % 2 == 1) {
            offer(ring.middleStart() + m);
            ++m;
        }
        const int64_t rows = 2 * d - 1;
        if (m / 2 < rows) {
            const int64_t rLo = ring.tr - d + 1 + m / 2, rHi = ring.tr + d - 1;
            const int64_t r = clampTo(sr, rLo, rHi);
            const int64_t row = r - (ring.tr - d + 1);
            const uint64_t left = squared(ring.tc - d, r, sc, sr);
            const uint64_t right = squared(ring.tc + d, r, sc, sr);
            offer(ring.middleStart() + 2 * row + (left <= right ? 0 : 1));
        }
    }
    // Bottom row.
    {
        const int64_t first = std::max(from, ring.bottomStart());
        const int64_t lo = ring.tc - d + (first - ring.bottomStart()), hi = ring.tc + d;
        if (lo <= hi)
            offer(clampTo(sc, lo, hi) - (ring.tc - d) + ring.bottomStart());
    }
    return best;
}

}  // namespace

QXAStarTile* QXAStar::ringSearch(int tc, int tr, int radius, int sc, int sr)
{
    if (radius < 0 || tileXNum <= 0 || tileYNum <= 0)
        return nullptr;
    const int64_t X = tileXNum, Y = tileYNum;
    const int64_t c0 = tc, r0 = tr;
    // Rings nearer than the grid hold no cell of it, and rings beyond its
    // far corner hold none either: only the rings between are walked, so a
    // radius of any size costs at most the grid's own extent.
    const int64_t nearest = std::max({int64_t{0}, -c0, c0 - (X - 1), -r0, r0 - (Y - 1)});
    const int64_t farthest = std::max({c0, X - 1 - c0, r0, Y - 1 - r0});
    const int64_t last = std::min<int64_t>(radius, farthest);
    for (int64_t d = nearest; d <= last; ++d) {
        const Ring ring{c0, r0, d};
        // The nearest candidate to the start leads, except that one on the
        // start itself hands the lead to the next candidate nearest it,
        // unless it is the last.
        const int64_t self = ring.indexOf(sc, sr);
        int64_t lead;
        if (self < 0)
            lead = firstNearest(ring, 0, sc, sr);
        else if (self == ring.size() - 1)
            lead = self;
        else
            lead = firstNearest(ring, self + 1, sc, sr);
        // From the lead on, wrapping around: only candidates inside the grid
        // can be the goal, so only they are visited, in candidate order.
        QXAStarTile* first = nullptr;
        QXAStarTile* fromLead = nullptr;
        auto visit = [&](int64_t c, int64_t r) {
            if (fromLead)
                return;
            QXAStarTile* cell = getCell(static_cast<int>(c), static_cast<int>(r));
            if (!cell || !cell->isPassable())
                return;
            if (ring.indexOf(c, r) >= lead)
                fromLead = cell;
            else if (!first)
                first = cell;
        };
        const int64_t top = r0 - d, bottom = r0 + d, left = c0 - d, right = c0 + d;
        if (top >= 0 && top < Y)
            for (int64_t c = std::max<int64_t>(left, 0); c <= std::min(right, X - 1); ++c)
                visit(c, top);
        if (d > 0) {
            for (int64_t r = std::max<int64_t>(top + 1, 0); r <= std::min(bottom - 1, Y - 1); ++r) {
                if (left >= 0 && left < X)
                    visit(left, r);
                if (right >= 0 && right < X)
                    visit(right, r);
            }
            if (bottom >= 0 && bottom < Y)
                for (int64_t c = std::max<int64_t>(left, 0); c <= std::min(right, X - 1); ++c)
                    visit(c, bottom);
        }
        if (fromLead)
            return fromLead;
        if (first)
            return first;
    }
    return nullptr;
}

int QXAStar::estimateOf(const QXAStarTile* cell, const QXAStarTile* goal) const
{
    const float e = std::fabs(static_cast<float>(goal->col - cell->col)) * 10.0f +
                    std::fabs(static_cast<float>(goal->row - cell->row)) * 10.0f;
    return static_cast<int>(e);
}

void QXAStar::buildNeighbours(QXAStarTile* cell)
{
    cell->neighbours.clear();
    for (const auto& step : kSteps) {
        QXAStarTile* n = getCell(cell->col + step[0], cell->row + step[1]);
        if (n && n->isPassable())
            cell->neighbours.push_back(n);
    }
    cell->hasNeighbours = true;
}

void QXAStar::siftUp(int32_t slot)
{
    int32_t i = slot;
    while (i > 1) {
        const int32_t p = i / 2;
        if (openList[static_cast<std::size_t>(i)]->totalCost >= openList[static_cast<std::size_t>(p)]->totalCost)
            break;
        std::swap(openList[static_cast<std::size_t>(i)], openList[static_cast<std::size_t>(p)]);
        openList[static_cast<std::size_t>(i)]->heapIndex = i;
        openList[static_cast<std::size_t>(p)]->heapIndex = p;
        i = p;
    }
}

QXAStarTile* QXAStar::popMin()
{
    QXAStarTile* top = openList[1];
    openList[1] = openList.back();
    openList[1]->heapIndex = 1;
    openList.pop_back();
    const int32_t count = static_cast<int32_t>(openList.size());
    int32_t i = 1;
    int32_t c = 2;
    while (c < count) {
        if (c + 1 < count &&
            openList[static_cast<std::size_t>(c + 1)]->totalCost < openList[static_cast<std::size_t>(c)]->totalCost)
            ++c;
        if (openList[static_cast<std::size_t>(c)]->totalCost >= openList[static_cast<std::size_t>(i)]->totalCost)
            break;
        std::swap(openList[static_cast<std::size_t>(i)], openList[static_cast<std::size_t>(c)]);
        openList[static_cast<std::size_t>(i)]->heapIndex = i;
        openList[static_cast<std::size_t>(c)]->heapIndex = c;
        i = c;
        c = 2 * c;
    }
    top->heapIndex = 1;
    return top;
}

bool QXAStar::search(QXAStarTile* start, QXAStarTile* goal)
{
    openList.clear();
    openList.push_back(nullptr);
    ++searchSerial;
    mExpanded = 0;
    start->pathCost = 0;
    start->parent = nullptr;
    start->estimate = estimateOf(start, goal);
    start->totalCost = start->estimate;
    QXAStarTile* current = start;
    for (;;) {
        ++mExpanded;
        if (!current->hasNeighbours)
            buildNeighbours(current);
        for (QXAStarTile* n : current->neighbours) {
            if (!n->isPassable() && n != goal)
                continue;
            const int g = current->pathCost + kStepCost;
            const int h = estimateOf(n, goal);
            const int f = g + h;
            if (n->searchSerial == searchSerial) {
                if (f < n->totalCost) {
                    n->pathCost = g;
                    n->estimate = h;
                    n->totalCost = f;
                    n->parent = current;
                    siftUp(n->heapIndex);
                }
            } else {
                n->estimate = h;
                n->totalCost = f;
                n->parent = current;
                n->pathCost = g;
                n->searchSerial = searchSerial;
                n->heapIndex = static_cast<int32_t>(openList.size());
                openList.push_back(n);
                siftUp(n->heapIndex);
            }
            if (n == goal)
                break;
        }
        if (openList.size() <= 1)
            return false;
        current = popMin();
        if (current == goal)
            return true;
    }
}

void QXAStar::addCentre(QXPointVector& out, const QXAStarTile* cell) const
{
    const int x = tileSizeX * cell->col + tileSizeX / 2;
    const int y = tileSizeY * cell->row + tileSizeY / 2;
    out.push(static_cast<float>(x), static_cast<float>(y));
}

QXPointVector* QXAStar::findPath(float fromX, float fromY, float toX, float toY, int radius, bool smooth,
                                 const QXFunction& callback, QXPointVector* result)
{
    QXPointVector& out = result ? *result : sharedResult();
    out.clear();
    bool found = false;
    QXAStarTile* start = cellAt(fromX, fromY);
    QXAStarTile* goal = nullptr;
    if (tileSizeX != 0 && tileSizeY != 0) {
        const int tc = truncCell(toX / static_cast<float>(tileSizeX));
        const int tr = truncCell(toY / static_cast<float>(tileSizeY));
        goal = ringSearch(tc, tr, radius, start ? start->col : 0, start ? start->row : 0);
        if (goal && (goal->col != tc || goal->row != tr)) {
            toX = static_cast<float>(tileSizeX * goal->col + tileSizeX / 2);
            toY = static_cast<float>(tileSizeY * goal->row + tileSizeY / 2);
        }
    }
    if (start && goal) {
        const int dc = goal->col - start->col;
        const int dr = goal->row - start->row;
        if (smooth) {
            if (start == goal || lineTest(start->col, start->row, goal->col, goal->row)) {
                out.push(toX, toY);
                found = true;
            }
        } else if (start != goal && (dc == 0 || dr == 0 || std::abs(dc) == std::abs(dr)) &&
                   lineTest(start->col, start->row, goal->col, goal->row)) {
            const int sc = sign(dc);
            const int sr = sign(dr);
            int c = start->col;
            int r = start->row;
            while (c != goal->col || r != goal->row) {
                c += sc;
                r += sr;
                addCentre(out, getCell(c, r));
            }
            found = true;
        }
        if (!found && start != goal && search(start, goal)) {
            std::vector<QXAStarTile*> path;
            const std::size_t limit = tiles.size();
            for (QXAStarTile* cell = goal; cell && cell != start && path.size() <= limit; cell = cell->parent) {
                path.push_back(cell);
                if (cell->parent == start)
                    break;
            }
            if (smooth) {
                // From each waypoint, the cell farthest along the route it
                // sees. Each waypoint asks the route from its far end, so a
                // long winding route costs its length squared in line tests:
                // past a bound on the cells they look at, the rest of the
                // route is given cell by cell from the last waypoint.
                QXAStarTile* anchor = start;
                int64_t cells = 0;
                int i = 0;
                int last = static_cast<int>(path.size()) - 1;
                while (i <= last) {
                    if (cells > kMaxSmoothCells) {
                        for (int rest = last; rest >= 0; --rest)
                            addCentre(out, path[static_cast<std::size_t>(rest)]);
                        break;
                    }
                    QXAStarTile* cell = path[static_cast<std::size_t>(i)];
                    ++cells;
                    if (lineTest(anchor->col, anchor->row, cell->col, cell->row, &cells)) {
                        addCentre(out, cell);
                        anchor = cell;
                        last = i - 1;
                        i = 0;
                    } else {
                        ++i;
                    }
                }
            } else {
                for (auto it = path.rbegin(); it != path.rend(); ++it)
                    addCentre(out, *it);
            }
            found = true;
        }
    }
    QXPointVector* answer = found ? &out : nullptr;
    if (callback.hasHandle())
        callback.execute(answer, "QXPointVector");
    return answer;
}
