-- Runs the sample game's start script in the 64 x 64 test stage and checks what shows.
SAMPLE_ROOT = test.root
dofile(SAMPLE_SCENE)
local BLUE, RED, GREEN, WHITE = 0x1A3399, 0xFF0000, 0x00FF00, 0xFFFFFF
local function near(actual, expected)
    for shift = 0, 16, 8 do
        local a = math.floor(actual / 2 ^ shift) % 256
        local e = math.floor(expected / 2 ^ shift) % 256
        if math.abs(a - e) > 1 then return false end
    end
    return true
end

test.frame()
assert(near(test.pixel(60, 2), BLUE), "backdrop in the map layer")
assert(test.pixel(4, 20) == RED, "the ball in the effect layer, over the map")
assert(test.pixel(4, 33) == GREEN, "the UI layer's bar")
assert(test.pixel(2, 60) == WHITE, "the marker")

-- Frames move the ball; the tween moves the marker.
local ballX = SAMPLE.ball:getPositionX()
for i = 1, 3 do test.advanceStage(100) end
assert(SAMPLE.ball:getPositionX() > ballX, "the ball moves")
for i = 1, 25 do test.advanceStage(100) end
assert(SAMPLE.marker:getPositionX() == 56, "the marker reached the right edge: " .. SAMPLE.marker:getPositionX())
test.frame()
assert(test.pixel(60, 60) == WHITE and near(test.pixel(2, 60), BLUE), "the marker drawn at its new place")

-- Overlap: the UI bar covers the ball where both are.
SAMPLE.ball:setPositionX(0)
SAMPLE.ball:setPositionY(28)
test.frame()
assert(test.pixel(4, 33) == GREEN, "the UI layer draws over the effect layer")
assert(test.pixel(4, 30) == RED)

for _, layer in ipairs({SAMPLE.mapLayer, SAMPLE.effectLayer, SAMPLE.uiLayer}) do
    layer:removeChildren(true)
    layer:removeFromParent()
end
QXStage:instance():removeEventListeners(QXEvent.ENTER_FRAME)
