#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

class AOIScene;

// Everything that lives in a server scene: players, monsters, items. Pool
// objects are reset, never deleted, between uses; scripts know them by id.
struct Obj {
    static constexpr int kAppearanceCapacity = 512;
    static constexpr int kAttrCount = 9;
    enum Type { HUMAN = 0, MONSTER = 2, ITEM = 5, BOUND_KIND = 7 };
    enum Status { CREATED = 0, LOGGED_IN = 1, READY = 2 };

    int32_t fd = -1;
    char ipText[24] = {};
    int32_t id = -1;
    int32_t poolIndex = -1;
    int32_t sceneListIndex = -1;
    int32_t type = -1;
    int32_t status = CREATED;
    AOIScene* scene = nullptr;
    int32_t positionX = -1;
    int32_t positionY = -1;
    int32_t targetX = -1;
    int32_t targetY = -1;
    int16_t speed = 0;
    double preciseX = 0.0;
    double preciseY = 0.0;
    // The appearance message (_SendMsg with message ids 2 to 6). Its block is
    // made at the first one: most objects never get one, and the pool's
    // objects and every zone's sentinel would otherwise carry 512 zeroed
    // bytes each from the start.
    std::unique_ptr<uint8_t[]> appearance;
    int16_t appearanceLength = 0;
    int32_t moveMode = 1;
    int16_t observerCount = 0;
    int32_t attr[kAttrCount] = {};
    Obj* zonePrev = nullptr;
    Obj* zoneNext = nullptr;
    int32_t cellIndex = -1;
    // The head of a visibility zone's list: it holds an id like any object,
    // but scripts never reach it (resetting it would cut the zone's list).
    bool zoneSentinel = false;

    // Back to a created object; id, pool place, scene list place, the
    // appearance and the sentinel mark stay.
    void reset()
    {
        fd = -1;
        ipText[0] = '\0';
        type = -1;
        status = CREATED;
        scene = nullptr;
        positionX = positionY = -1;
        targetX = targetY = -1;
        speed = 0;
        preciseX = preciseY = 0.0;
        appearanceLength = 0;
        moveMode = 1;
        observerCount = 0;
        for (int32_t& value : attr)
            value = 0;
        zonePrev = zoneNext = nullptr;
        cellIndex = -1;
    }
    // Keeps up to kAppearanceCapacity bytes as the appearance message.
    void setAppearance(const uint8_t* bytes, int length)
    {
        if (length < 0 || length > kAppearanceCapacity)
            return;
        if (!appearance)
            appearance.reset(new uint8_t[kAppearanceCapacity]);
        std::memcpy(appearance.get(), bytes, static_cast<size_t>(length));
        appearanceLength = static_cast<int16_t>(length);
    }
    // Types bound to their connection.
    bool bindsConnection() const { return type == HUMAN || type == BOUND_KIND; }
};
