#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/QXWeakRef.h"
#include "display/QXDisplayContainer.h"

class QXMap;
class QXMapUnit;

// One picture layer of a map (ground or occlusion pictures): one unit per
// cell with a picture, the units in view shown, and missing pictures
// requested one at a time, bottom row first, right to left.
class QXMapQueue : public QXDisplayContainer {
    QX_DECLARE_TYPE(QXMapQueue)
public:
    QXMapQueue() = default;
    ~QXMapQueue() override;

    // Cancels the request in flight and disposes every unit.
    void dispose() override;
    // Draws as a container, never inside its own draw.
    void render(QXRenderStateStack* stack) override;

    void init(QXMap* map, int priority);
    void updateQueue(float x, float y, float scale);
    void loadNext();
    // Handler of the asset queue (arg: the texture, or null on failure).
    void onLoaded(void* arg);
    // Takes a unit out of the layer's bookkeeping: off the load stack, and
    // its request cancelled (the next one started) when it is loading.
    void forgetUnit(QXMapUnit* unit);

    // The units on the load stack still to be requested.
    std::size_t queuedUnits() const;
    bool hasWork() const { return !loadStack.empty() || loading.get() != nullptr; }
    QXMapUnit* getLoading() const { return loading.get(); }

    QXWeakRef<QXMap> map;
    // Weak: a script may delete a unit it stored with setMapUnit.
    std::vector<QXWeakRef<QXMapUnit>> units;
    std::vector<QXWeakRef<QXMapUnit>> loadStack;
    int colStart = 0;
    int rowStart = 0;
    int colEnd = 0;
    int rowEnd = 0;
    bool isPicture = false;
    bool refresh = false;
    int priority = 0;
    QXWeakRef<QXMapUnit> loading;

private:
    // One request of loadNext: the next unit's picture asked for, or none.
    void requestNext();
    void cancelLoading();
    void updateMinimap();
    void place(QXMapUnit* unit);
    void push(QXMapUnit* unit);
    bool isQueued(std::size_t index) const;
    void dropStaleTop();

    std::string mLoadingUrl;
    // Set while loadNext runs; a completion inside it sets mLoadAgain.
    bool mInLoadNext = false;
    bool mLoadAgain = false;
    bool mDrawing = false;
    // The units init made; deleted with the layer unless disposed before.
    // Weak: a unit a script deleted has left the layer already.
    std::vector<QXWeakRef<QXMapUnit>> mOwned;
};
