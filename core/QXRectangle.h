#pragma once

// Axis-aligned rectangle. `empty` is a stored "not set" flag (a display
// object without a clip has an empty clip rectangle), not derived from the
// size: a computed rectangle is never empty, even with zero size.
struct QXRectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool empty = true;

    constexpr QXRectangle() = default;
    constexpr QXRectangle(float px, float py, float w, float h) : x(px), y(py), width(w), height(h), empty(false) {}

    void setVal(float px, float py, float w, float h)
    {
        x = px;
        y = py;
        width = w;
        height = h;
        empty = false;
    }
    void setEmpty()
    {
        x = y = width = height = 0.0f;
        empty = true;
    }
    bool isEmpty() const { return empty; }
    float right() const { return x + width; }
    float bottom() const { return y + height; }

    // Neither operand's empty flag is consulted; out is written completely
    // (and may be one of the operands).
    void intersection(const QXRectangle& other, QXRectangle& out) const;
    void unionRect(const QXRectangle& other, QXRectangle& out) const;
    QXRectangle intersection(const QXRectangle& other) const;
    QXRectangle unionRect(const QXRectangle& other) const;
};
