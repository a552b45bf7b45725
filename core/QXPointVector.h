#pragma once

#include "core/QXPoint.h"

#include <vector>

// A plain list of points for scripts (batched image cells, paths).
class QXPointVector {
public:
    void push(const QXPoint& p) { mItems.push_back(p); }
    void push(float x, float y) { mItems.emplace_back(x, y); }
    // Inserts before index; indices outside 0 .. size are clamped.
    void insert(int index, const QXPoint& p);
    void erase(int index);
    // The point at index, or null outside 0 .. size - 1.
    QXPoint* get(int index);
    const QXPoint* get(int index) const;
    void clear() { mItems.clear(); }
    int size() const { return static_cast<int>(mItems.size()); }

    const std::vector<QXPoint>& items() const { return mItems; }

private:
    std::vector<QXPoint> mItems;
};
