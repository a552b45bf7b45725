-- The run's stage drawn as an object (into a render texture) draws its
-- children, as any container does: it runs no frame
-- of its own inside the frame or the tick that draws it. A delayed call that
-- draws it fires once, and ENTER_FRAME comes from the ticks alone.
local stage = QXStage:instance()
local scheduler = QXScheduler:instance()
local red = QXImage:new()
red:setTexture(test.texture(8, 8, 0xFF0000))
red:setPositionX(4)
stage:addChild(red)

local rt = QXRenderTexture:new()
rt:create(64, 64)
rt:setColor(0, 0, 1)
local shown = QXImage:new()
shown:setTexture(rt)
test.root:addChild(shown)

local enters = 0
local onEnter = QXFunction(function()
    enters = enters + 1
end)
stage:addEventListener(QXEvent.ENTER_FRAME, onEnter)
local fired = 0
scheduler:delayCall(QXFunction(function()
    fired = fired + 1
    -- Once: an engine that ran a tick in here would fire this call again.
    if fired == 1 then
        rt:draw(stage)
    end
end), 0, nil)
for _ = 1, 3 do
    test.advanceStage(16)
end
assert(fired == 1, "the delayed call fired " .. fired .. " times")
assert(enters == 3, "ENTER_FRAME came " .. enters .. " times in three ticks")
test.frame()
assert(test.pixel(6, 2) == 0xFF0000, string.format("the stage's child in the texture: %06x", test.pixel(6, 2)))
assert(test.pixel(1, 1) == 0x0000FF, "the texture's clear colour")
assert(test.pixel(20, 20) == 0x0000FF, "nothing else of the stage")

-- Drawn from a listener of its own ENTER_FRAME, inside the tick.
shown:removeFromParent(true)
local green = QXRenderTexture:new()
green:create(64, 64)
green:setColor(0, 1, 0)
local drawn = false
local drawInside = QXFunction(function()
    if not drawn then
        drawn = true
        green:draw(stage)
    end
end)
stage:addEventListener(QXEvent.ENTER_FRAME, drawInside)
enters = 0
test.advanceStage(16)
assert(drawn and enters == 1, "one ENTER_FRAME, not one inside another: " .. enters)
local again = QXImage:new()
again:setTexture(green)
test.root:addChild(again)
test.frame()
assert(test.pixel(6, 2) == 0xFF0000, string.format("%06x", test.pixel(6, 2)))
assert(test.pixel(1, 1) == 0x00FF00)
again:removeFromParent(true)

-- The stage is no other tree's child (a container's dispose would reach it,
-- and the stage's dispose closes the window): a tree shows it through a
-- render texture, as above.
local holder = QXSprite:new()
holder:setPositionY(40)
local added, refusal = pcall(holder.addChild, holder, stage)
assert(not added and refusal == "addChild: the stage is the root of the display tree and is never a child",
    tostring(refusal))
assert(stage:getParent() == nil and holder:numChildren() == 0)
test.root:addChild(holder)
enters = 0
test.frame()
assert(enters == 0, "a frame raised ENTER_FRAME " .. enters .. " times")
assert(test.pixel(6, 42) == 0x000000, string.format("nothing of the stage under the holder: %06x", test.pixel(6, 42)))
holder:removeFromParent(true)
holder:delete()

stage:removeEventListener(QXEvent.ENTER_FRAME, onEnter)
stage:removeEventListener(QXEvent.ENTER_FRAME, drawInside)
test.advanceStage(16)
red:removeFromParent(true)
red:delete()
shown:delete()
again:delete()
rt:delete()
green:delete()
