#pragma once

#include <cstdint>
#include <vector>

class AOIScene;

// Finds objects of some types around a point: in a circle, a rectangle or a
// fan. Only the 3 x 3 zones around the point's zone are looked at, in the
// block order, newest object first; the search stops at its limit.
class AreaScan {
public:
    // Type masks: bit n stands for type n.
    static constexpr uint32_t kHumans = 1u << 0;
    static constexpr uint32_t kMonsters = 1u << 2;
    static constexpr uint32_t kItems = 1u << 5;
    static constexpr uint32_t kMovers = (1u << 0) | (1u << 2) | (1u << 6) | (1u << 8);

    static void circle(const AOIScene& scene, int32_t x, int32_t y, int32_t radius, uint32_t types, int limit,
                       std::vector<int32_t>& found);
    static void rectangle(const AOIScene& scene, int32_t x, int32_t y, int32_t towardsX, int32_t towardsY,
                          int32_t length, int32_t width, uint32_t types, int limit, std::vector<int32_t>& found);
    // angle is the fan's full opening in degrees.
    static void fan(const AOIScene& scene, int32_t x, int32_t y, int32_t towardsX, int32_t towardsY, int32_t radius,
                    int32_t angle, uint32_t types, int limit, std::vector<int32_t>& found);
};
