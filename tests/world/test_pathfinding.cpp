#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/QXPointVector.h"
#include "tests/support/CostAtScale.h"
#include "world/QXAStar.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// A grid of 48 x 32 cells from rows of text: '#' not walkable.
void build(QXAStar& grid, const std::vector<std::string>& rows)
{
    ASSERT_TRUE(
        grid.initEmpty(static_cast<uint32_t>(rows[0].size() * 48), static_cast<uint32_t>(rows.size() * 32), 48, 32));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] == '#')
                grid.getCell(static_cast<int>(c), static_cast<int>(r))->tile |= QXAStarTile::NOT_WALKABLE;
        }
    }
}

Points pointsOf(const QXPointVector* v)
{
    Points out;
    if (!v)
        return out;
    for (const QXPoint& p : v->items())
        out.emplace_back(p.x, p.y);
    return out;
}

// Centres of cells (col, row).
Points centres(const std::vector<std::pair<int, int>>& cells)
{
    Points out;
    for (const auto& c : cells)
        out.emplace_back(48.0f * c.first + 24.0f, 32.0f * c.second + 16.0f);
    return out;
}

const std::vector<std::string> kMaze = {
    ".....", "####.", ".....", ".####", ".....",
};

TEST(PathFinding, MazeWithAndWithoutSmoothing)
{
    QXAStar grid;
    build(grid, kMaze);
    QXPointVector out;
    EXPECT_EQ(
        pointsOf(grid.findPath(10, 10, 200, 140, 3, false, QXFunction(), &out)),
        centres({{1, 0}, {2, 0}, {3, 0}, {4, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(pointsOf(grid.findPath(10, 10, 200, 140, 3, true, QXFunction(), &out)),
              centres({{3, 0}, {4, 1}, {3, 2}, {1, 2}, {0, 3}, {1, 4}, {4, 4}}));
    EXPECT_GT(grid.getExpanded(), 0);
}

TEST(PathFinding, StraightLinesAndTheSameCell)
{
    QXAStar grid;
    build(grid, {"......", "......"});
    // A free row: the centres after the start; smoothing gives the exact point.
    EXPECT_EQ(pointsOf(grid.findPath(5, 5, 150, 20)), centres({{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(pointsOf(grid.findPath(5, 5, 150, 20, 3, true)), (Points{{150.0f, 20.0f}}));
    // One diagonal.
    EXPECT_EQ(pointsOf(grid.findPath(5, 5, 60, 40)), centres({{1, 1}}));
    // Same cell: nothing without smoothing, the target point with it.
    EXPECT_EQ(grid.findPath(5, 5, 20, 20), nullptr);
    EXPECT_EQ(pointsOf(grid.findPath(5, 5, 20, 20, 3, true)), (Points{{20.0f, 20.0f}}));
    // Outside the grid: no start.
    EXPECT_EQ(grid.findPath(-60, 5, 20, 20, 3, true), nullptr);
    // Without a result vector the shared one is filled each time.
    QXPointVector* first = grid.findPath(5, 5, 150, 20);
    QXPointVector* second = grid.findPath(5, 5, 100, 20);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, &QXAStar::sharedResult());
    EXPECT_EQ(second->size(), 2);
}

TEST(PathFinding, TargetMovesToTheNearestFreeCell)
{
    QXAStar grid;
    build(grid, {"....#", "....."});
    // Target cell (4, 0) is blocked; (3, 0) lies on the start's side.
    EXPECT_EQ(pointsOf(grid.findPath(5, 5, 200, 10, 1, false)), centres({{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(pointsOf(grid.findPath(5, 5, 200, 10, 1, true)), centres({{3, 0}}));
    EXPECT_EQ(grid.findPath(5, 5, 200, 10, 0, false), nullptr);
    EXPECT_EQ(grid.findPath(5, 5, 200, 10, -1, true), nullptr);
}

TEST(PathFinding, RingSearchOrderAndTies)
{
    QXAStar grid;
    build(grid, {".....", "..#..", "....."});
    // Start (2, 0) and target (2, 1) blocked: (1, 0), (2, 0) and (3, 0) lead
    // the ring; (2, 0) is at distance 0, which any later candidate replaces,
    // so (3, 0) is tried first.
    QXAStarTile* goal = grid.ringSearch(2, 1, 1, 2, 0);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->col, 3);
    EXPECT_EQ(goal->row, 0);
    // Start (0, 1): (1, 0), (1, 1) and (1, 2) lie at distances 2, 1, 2.
    goal = grid.ringSearch(2, 1, 1, 0, 1);
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->col, 1);
    EXPECT_EQ(goal->row, 1);
}

TEST(PathFinding, CornersMayBeCutAndKnightMoves)
{
    QXAStar grid;
    build(grid, {".#.", "#..", "..."});
    // (0, 0) to (1, 1) between two blocked orthogonal cells.
    EXPECT_EQ(pointsOf(grid.findPath(5, 5, 60, 40)), centres({{1, 1}}));
    QXAStar open;
    build(open, {"...", "..."});
    // A knight's move runs the search without smoothing; with it the line
    // test decides.
    EXPECT_EQ(open.findPath(5, 5, 110, 40)->size(), 2);
    EXPECT_EQ(pointsOf(open.findPath(5, 5, 110, 40, 3, true)), (Points{{110.0f, 40.0f}}));
}

TEST(PathFinding, CallbackAndHeapOrder)
{
    QXAStar grid;
    build(grid, {"...", "..."});
    struct Seen {
        int calls = 0;
        void* last = reinterpret_cast<void*>(1);
        void on(void* arg)
        {
            ++calls;
            last = arg;
        }
    } seen;
    QXPointVector out;
    QXPointVector* answer = grid.findPath(5, 5, 110, 20, 3, false, QXFunction::fromMethod(&seen, &Seen::on), &out);
    EXPECT_EQ(answer, &out);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.last, &out);
    EXPECT_EQ(grid.findPath(5, 5, 20, 20, 3, false, QXFunction::fromMethod(&seen, &Seen::on), &out), nullptr);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.last, nullptr);
}

TEST(PathFinding, BlocksAndReopenedCellsAreSeen)
{
    QXAStar grid;
    build(grid, {".....", ".....", "....."});
    // A path along the middle row, then the middle cell blocked.
    ASSERT_EQ(grid.findPath(5, 40, 200, 90, 3, false)->size(), 4);
    grid.setBlock(2, 1, 1);
    EXPECT_FALSE(grid.isWalkable(100, 40));
    QXPointVector* path = grid.findPath(5, 40, 200, 90, 3, false);
    ASSERT_NE(path, nullptr);
    for (const QXPoint& p : path->items())
        EXPECT_FALSE(p.x == 120.0f && p.y == 48.0f);

    // A wall with one cell in it: the search expands the cells beside it
    // while it is closed. Opening it with setWalkable must make it reachable.
    QXAStar wall;
    build(wall, {"..#..", "####."});
    EXPECT_EQ(wall.findPath(5, 5, 200, 40, 0, false), nullptr);
    wall.setWalkable(100, 5, true);
    QXPointVector* through = wall.findPath(5, 5, 200, 40, 0, false);
    ASSERT_NE(through, nullptr);
    EXPECT_EQ(pointsOf(through), centres({{1, 0}, {2, 0}, {3, 0}, {4, 1}}));
    // The same through setTile.
    wall.setTile(100, 5, QXAStarTile::NOT_WALKABLE);
    EXPECT_EQ(wall.findPath(5, 5, 200, 40, 0, false), nullptr);
    wall.setTile(100, 5, 0);
    EXPECT_NE(wall.findPath(5, 5, 200, 40, 0, false), nullptr);
}

TEST(PathFinding, CellOperationsOutsideAndInside)
{
    QXAStar grid;
    build(grid, {"...", "..."});
    // Less than a cell left of the grid is column 0 (truncation toward 0).
    EXPECT_EQ(grid.getWeatherID(-47, 5), 0);
    EXPECT_EQ(grid.getWeatherID(-48, 5), -1);
    EXPECT_EQ(grid.getTile(5, -32), -1);
    EXPECT_EQ(grid.getPicID(1000, 5), -1);
    EXPECT_FALSE(grid.isWalkable(1000, 5));
    EXPECT_EQ(grid.getBlock(-1, 0), 0);
    // Only the low four bits of an id are kept, negative or huge ones too.
    const int ids[][2] = {{18, 2}, {-1, 15}, {-16, 0}, {0x7FFFFFFF, 15}, {-0x7FFFFFFF - 1, 0}};
    for (const auto& id : ids) {
        grid.setWeatherID(5, 5, id[0]);
        EXPECT_EQ(grid.getWeatherID(5, 5), id[1]) << id[0];
    }
    grid.setWeatherID(5, 5, 18);
    grid.setBlock(0, 0, 2);
    EXPECT_FALSE(grid.isWalkable(5, 5));
    EXPECT_EQ(grid.getTile(5, 5) & 1, 0);
    grid.setPicFile(60, 5, 0x12345);
    EXPECT_EQ(grid.getPicFile(60, 5), 0x2345);
    grid.setOccAnim(60, 5, 0x1FF);
    EXPECT_EQ(grid.getOccAnim(60, 5), 0xFF);
    grid.setSafeArea(60, 40, true);
    EXPECT_TRUE(grid.isSafeArea(60, 40));
    EXPECT_FALSE(grid.isFlightArea(60, 40));
    grid.setPicID(1e30f, 5, 3);  // far outside: nothing, and no overflow
    EXPECT_EQ(grid.getPicID(std::numeric_limits<float>::quiet_NaN(), 5), -1);
}

// The goal search walks only the rings that reach the grid: a radius of
// any size, or a target far outside, answers at once.
TEST(PathFinding, RingsBeyondTheGridCostNothing)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kHuge = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int tc, tr, radius;
        int col, row;  // the goal, -1: none
    };
    const Case cases[] = {
        {"blocked, radius 2000", {"##", "##"}, 0, 0, 2000, -1, -1},
        {"blocked, radius 4000", {"##", "##"}, 1, 1, 4000, -1, -1},
        {"blocked, the largest radius", {"##", "##"}, 0, 0, kHuge, -1, -1},
        {"one free cell, the largest radius", {"##", "#."}, 0, 0, kHuge, 1, 1},
        {"a target a million cells away", {"##", "#."}, 1000000, -1000000, kHuge, 1, 1},
        {"the farthest target", {".#", "##"}, 1 << 30, 1 << 30, kHuge, 0, 0},
        {"too far for the radius", {".#", "##"}, 5000, 0, 4998, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXAStar grid;
        build(grid, c.rows);
        const Clock::time_point start = Clock::now();
        QXAStarTile* goal = grid.ringSearch(c.tc, c.tr, c.radius, 0, 0);
        const float path[][2] = {{5, 5}, {60, 40}};
        for (const auto& from : path)
            grid.findPath(from[0], from[1], 48.0f * c.tc, 32.0f * c.tr, c.radius, false);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LT(seconds, 1.0);
        if (c.col < 0) {
            EXPECT_EQ(goal, nullptr);
            continue;
        }
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->col, c.col);
        EXPECT_EQ(goal->row, c.row);
    }
}

// The goal search against the candidate rule taken cell by cell, on grids
// with targets inside and outside and the start on and off the rings.
TEST(PathFinding, RingSearchFollowsTheCandidateOrder)
{
    auto reference = [](QXAStar& grid, int tc, int tr, int radius, int sc, int sr) -> QXAStarTile* {
        for (int d = 0; d <= radius; ++d) {
            std::vector<std::pair<int, int>> ring;
            for (int r = tr - d; r <= tr + d; ++r)
                for (int c = tc - d; c <= tc + d; ++c)
                    if (r == tr - d || r == tr + d || c == tc - d || c == tc + d)
                        ring.emplace_back(c, r);
            std::size_t best = 0;
            long long min = -1;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const long long dc = ring[i].first - sc, dr = ring[i].second - sr;
                const long long dist = dc * dc + dr * dr;
                if (min <= 0 || dist < min) {
                    best = i;
                    min = dist;
                }
            }
            for (std::size_t n = 0; n < ring.size(); ++n) {
                const auto& cell = ring[(best + n) % ring.size()];
                QXAStarTile* tile = grid.getCell(cell.first, cell.second);
                if (tile && tile->isPassable())
                    return tile;
            }
        }
        return nullptr;
    };
    unsigned seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::string> rows(4, std::string(5, '.'));
        for (std::string& row : rows)
            for (char& cell : row)
                cell = next(10) < 7 ? '#' : '.';
        QXAStar grid;
        build(grid, rows);
        const int tc = next(15) - 5, tr = next(14) - 5, sc = next(5), sr = next(4), radius = next(12);
        QXAStarTile* expected = reference(grid, tc, tr, radius, sc, sr);
        EXPECT_EQ(grid.ringSearch(tc, tr, radius, sc, sr), expected)
            << "target " << tc << ", " << tr << " radius " << radius << " start " << sc << ", " << sr;
    }
}

// The line test looks only at the rows near the line in each column; it
// must pass and fail exactly where the rule over the whole box between the
// ends does (a cell within 1 + |k| rows of the line blocks it), on steep and
// flat lines alike.
TEST(PathFinding, LineTestAgreesWithTheRuleOverTheWholeBox)
{
    const int side = 24;
    QXAStar grid;
    ASSERT_TRUE(grid.initEmpty(side * 48, side * 32, 48, 32));
    uint32_t seed = 12345;
    for (QXAStarTile& cell : grid.tiles) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 9 == 0)
            cell.tile |= QXAStarTile::NOT_WALKABLE;
    }
    auto byBox = [&grid](int c0, int r0, int c1, int r1) {
        const float k = static_cast<float>(r1 - r0) / static_cast<float>(c1 - c0);
        const int sc = c1 > c0 ? 1 : -1, sr = r1 > r0 ? 1 : -1;
        float y = static_cast<float>(r0);
        for (int c = c0;; c += sc) {
            for (int r = r0;; r += sr) {
                if (std::fabs(static_cast<float>(r) - y) - std::fabs(k) <= 1.0f && !grid.getCell(c, r)->isPassable())
                    return false;
                if (r == r1)
                    break;
            }
            if (c == c1)
                return true;
            y += static_cast<float>(sc) * k;
        }
    };
    int passed = 0, compared = 0;
    for (int c0 = 0; c0 < side; c0 += 3)
        for (int r0 = 1; r0 < side; r0 += 4)
            for (int c1 = 0; c1 < side; ++c1)
                for (int r1 = 0; r1 < side; ++r1) {
                    if (c1 == c0 || r1 == r0 || std::abs(c1 - c0) == std::abs(r1 - r0))
                        continue;
                    const bool expected = byBox(c0, r0, c1, r1);
                    ASSERT_EQ(grid.lineTest(c0, r0, c1, r1), expected) << c0 << "," << r0 << " to " << c1 << "," << r1;
                    passed += expected;
                    ++compared;
                }
    // Both answers occur many times over.
    EXPECT_GT(passed, compared / 20);
    EXPECT_LT(passed, compared - compared / 20);
}

// A corridor two cells high and length cells long, blocked in one row and
// then the other every second column: the route weaves, and each waypoint
// sees only a few columns on.
void weave(QXAStar& grid, int length)
{
    ASSERT_TRUE(grid.initEmpty(static_cast<uint32_t>(length * 48), 64, 48, 32));
    for (int c = 1; c < length; c += 2)
        grid.getCell(c, c % 4 == 1 ? 0 : 1)->tile |= QXAStarTile::NOT_WALKABLE;
}

// Smoothing asks every waypoint about the rest of the route: a route four
// times as long costs at most about four times as much (four routes of n
// cells are timed against one of 4n), and what it gives still leads to the
// goal in legs the line test passes.
TEST(PathFinding, SmoothingALongWeavingRouteIsBounded)
{
    const int lengths[2] = {500, 2000};
    QXAStar grids[2];
    for (int k = 0; k < 2; ++k)
        weave(grids[k], lengths[k]);
    auto form = [&grids, &lengths](int k) {
        return std::vector<costatscale::Form>{
            {"smoothed route", [&grids, &lengths, k] {
                 const int goal = lengths[k] - 1;
                 for (int run = 0; run < (k == 0 ? 4 : 1); ++run) {
                     QXPointVector out;
                     const Points route =
                         pointsOf(grids[k].findPath(24, 16, 48.0f * goal + 24.0f, 16, 0, true, QXFunction(), &out));
                     ASSERT_FALSE(route.empty());
                     EXPECT_EQ(route.back(), centres({{goal, 0}})[0]);
                     int c = 0, r = 0;
                     for (const auto& p : route) {
                         const int nc = static_cast<int>(p.first) / 48;
                         const int nr = static_cast<int>(p.second) / 32;
                         ASSERT_TRUE(grids[k].lineTest(c, r, nc, nr)) << c << "," << r << " to " << nc << "," << nr;
                         c = nc;
                         r = nr;
                     }
                 }
             }}};
    };
    costatscale::expectFlat(form(0), form(1), 3);
}

}  // namespace
