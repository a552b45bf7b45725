/*
 * Each search hands walk a geometric test; walk goes through the zone block, filters by type and
 * gathers ids. An object outside that block is missed even where the shape reaches it. The
 * rectangle and the fan take their direction from a second point and find nothing when it equals
 * the first.
 */
#include "server/world/AreaScan.h"

#include <algorithm>
#include <cmath>

#include "server/world/AOIScene.h"

namespace {

bool ofTypes(const Obj& obj, uint32_t types)
{
    // The range check comes first because shifting by a negative count or by 32 is undefined. Type
    // 2 gives bit 4, so mask 5 accepts types 0 and 2.
    return obj.type >= 0 && obj.type < 32 && (types & (1u << obj.type)) != 0;
}

// Walks the block around (x, y)'s zone and collects the ids of the objects
// of the types that pass the test, up to limit.
template <typename Test>
void walk(const AOIScene& scene, int32_t x, int32_t y, uint32_t types, int limit, std::vector<int32_t>& found,
          Test test)
{
    found.clear();
    if (limit <= 0)
        return;
    int32_t zx = 0;
    int32_t zy = 0;
    scene.zoneOf(x, y, zx, zy);
    const size_t max = static_cast<size_t>(limit);
    scene.forEachBlockZone(zx, zy, [&](int32_t, int32_t, AOIZone& zone) {
        // Once the limit is reached the remaining zones are still visited, but their loops end at
        // once.
        for (const Obj* obj = zone.first(); obj && found.size() < max; obj = obj->zoneNext)
            if (ofTypes(*obj, types) && test(*obj))
                found.push_back(obj->id);
    });
}

double distance(int32_t x, int32_t y, const Obj& obj)
{
    const double dx = static_cast<double>(x) - obj.positionX;
    const double dy = static_cast<double>(y) - obj.positionY;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void AreaScan::circle(const AOIScene& scene, int32_t x, int32_t y, int32_t radius, uint32_t types, int limit,
                      std::vector<int32_t>& found)
{
    // The rim counts: radius 5 takes an object at offset (3, 4).
    walk(scene, x, y, types, limit, found, [&](const Obj& obj) { return radius >= distance(x, y, obj); });
}

void AreaScan::rectangle(const AOIScene& scene, int32_t x, int32_t y, int32_t towardsX, int32_t towardsY,
                         int32_t length, int32_t width, uint32_t types, int limit, std::vector<int32_t>& found)
{
    // The return below skips walk, so old results must be cleared here.
    found.clear();
    // Without a direction the length n would be zero and the divisions below would yield no
    // number.
    if (towardsX == x && towardsY == y)
        return;
    const float dx = static_cast<float>(static_cast<int64_t>(towardsX) - x);
    const float dy = static_cast<float>(static_cast<int64_t>(towardsY) - y);
    const float n = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / n;
    const float uy = dy / n;
    // Halved in whole units: width 5 reaches 2 to each side.
    const int32_t h = width / 2;
    // The corners in 64 bits: the products below must not overflow whatever
    // a script passes.
    const int64_t a = static_cast<int64_t>(-h * uy);
    const int64_t b = static_cast<int64_t>(h * ux);
    const int64_t c = static_cast<int64_t>(length * uy);
    const int64_t e = static_cast<int64_t>(length * ux);
    // p and q are the corners beside the origin, r and (ux2, uy2) the far ones. From (10, 10)
    // towards (20, 10) with length 6 and width 4, p is (10, 12), q (10, 8), r (16, 12) and the
    // last (16, 8).
    const int64_t px = x + a, py = y + b;
    const int64_t qx = x - a, qy = y - b;
    const int64_t rx = px + e, ry = py + c;
    const int64_t ux2 = qx + e, uy2 = qy + c;
    walk(scene, x, y, types, limit, found, [&](const Obj& obj) {
        const int64_t ox = obj.positionX;
        const int64_t oy = obj.positionY;
        // One half-plane per side, edges included. For the example above they read ox >= 10, ox <=
        // 16, oy <= 12 and oy >= 8, in this order.
        return (qx - px) * (oy - py) >= (qy - py) * (ox - px) && (ox - rx) * (uy2 - ry) >= (oy - ry) * (ux2 - rx) &&
               (ry - py) * (ox - px) >= (rx - px) * (oy - py) && (oy - qy) * e >= (ox - qx) * c;
    });
}

void AreaScan::fan(const AOIScene& scene, int32_t x, int32_t y, int32_t towardsX, int32_t towardsY, int32_t radius,
                   int32_t angle, uint32_t types, int limit, std::vector<int32_t>& found)
{
    found.clear();
    if (towardsX == x && towardsY == y)
        return;
    const double tx = static_cast<double>(towardsX) - x;
    const double ty = static_cast<double>(towardsY) - y;
    const float axis = static_cast<float>(std::sqrt(tx * tx + ty * ty));
    // Integer division: an opening of 91 gives 45 degrees to each side.
    const double halfAngle = angle / 2;
    walk(scene, x, y, types, limit, found, [&](const Obj& obj) {
        // An object on the origin has no direction, and its zero length would make the cosine 0 /
        // 0.
        if (obj.positionX == x && obj.positionY == y)
            return false;
        const double d = distance(x, y, obj);
        if (radius < d)
            return false;
        const double ox = static_cast<double>(obj.positionX) - x;
        const double oy = static_cast<double>(obj.positionY) - y;
        const double lengths = static_cast<double>(static_cast<float>(d) * axis);
        // Rounding can carry the cosine of an object on the axis just past
        // 1, where the arc cosine is not a number.
        const double cosine = std::clamp((ox * tx + oy * ty) / lengths, -1.0, 1.0);
        // An object at offset (5, 5) from an axis along x lies about 45 degrees off, inside an
        // opening of 120.
        return halfAngle >= std::acos(cosine) * 180.0 / 3.14159265;
    });
}
