#pragma once

#include <cstdint>
#include <vector>

#include "world/QXShapeImage.h"

// Up to 95 upright quads of one texture on one terrain chunk. The tops of
// the quads carry a sway vector the foliage program moves with time, and
// flowers near the camera's centre point are pushed aside for 1.5 s.
class QXFlower : public QXShapeImage {
    QX_DECLARE_TYPE(QXFlower)
public:
    static constexpr int kMaxFlowers = 95;
    static constexpr int kFloats = 12;
    static constexpr int kPushMs = 1500;

    struct Item {
        float x;
        float y;
        float z;
        float size;
        float angle;
        int32_t touchTime;
    };

    QXFlower();

    void drawFlower(const QXVector3& foot, float size, float angle);
    void removeFlower(int index);
    // point in the shape's local space; nowMs the scheduler's time.
    void updateFeedback(const QXVector3& point, int nowMs);
    // Only leaves the parent: the terrain's list owns the shape, and one
    // disposed with its layer keeps its texture and buffers, to be shown
    // again when a scene places the terrain once more. No event is sent.
    void dispose() override;
    void render(QXRenderStateStack* stack) override;

    static int programId(bool shadow, bool fog, bool lamp, bool heightFog, bool near);
    // The programs draw can pick for this flower under the renderer's
    // present settings, from any camera (its texture may still be on its
    // way: it is not asked for).
    std::vector<int> programChoices();

    const std::vector<Item>& items() const { return mItems; }
    const std::vector<float>& feedbacks() const { return mFeedbacks; }

    int mChunkIndex = -1;

private:
    void writeFlower(uint32_t base, const Item& item, int number);
    void draw(QXRenderStateStack* stack);

    std::vector<Item> mItems;
    std::vector<float> mFeedbacks;
};
