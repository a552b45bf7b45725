#pragma once

#include <cstdint>
#include <vector>

// One cell of a map's grid and, at the same time, one node of the path
// search. The tile byte: bit 0 not walkable, 1 translucent, 2 safe area,
// 3 flight area, 4-7 weather id.
struct QXAStarTile {
    static constexpr uint8_t NOT_WALKABLE = 0x01;
    static constexpr uint8_t TRANSLUCENT = 0x02;
    static constexpr uint8_t SAFE_AREA = 0x04;
    static constexpr uint8_t FLIGHT_AREA = 0x08;

    int32_t col = 0;
    int32_t row = 0;
    int32_t totalCost = 0;
    int32_t pathCost = 0;
    int32_t estimate = 0;
    uint8_t tile = 0;
    uint16_t picFile = 0;
    uint16_t picID = 0;
    uint8_t picAnim = 0;
    uint16_t occFile = 0;
    uint16_t occID = 0;
    uint8_t occAnim = 0;
    uint8_t block = 0;
    QXAStarTile* parent = nullptr;
    // Passable neighbours when the cell was first expanded; valid while
    // hasNeighbours is set.
    std::vector<QXAStarTile*> neighbours;
    bool hasNeighbours = false;
    int32_t searchSerial = 0;
    int32_t heapIndex = 0;

    bool isPassable() const { return (tile & NOT_WALKABLE) == 0 && block == 0; }
};
