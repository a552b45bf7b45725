-- Start script of the X11 widget-set test: a combo with a drop-down list
-- and a vertical scroll bar, whose events are printed one line each, as
-- they arrive (flushed: the driver reads them as they come).
local function print(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
local stage = QXStage:instance()
local layer = QXLayer:uiLayer()
stage:addChild(layer)
QXUIManager:init(layer)
local scheduler = QXScheduler:instance()

local function box(component)
    local x, y = 0, 0
    local object = component
    while object:getParent() do
        x = x + object:getPositionX()
        y = y + object:getPositionY()
        object = object:getParent()
    end
    return string.format("%d %d %d %d", x, y, component:getWidth(), component:getHeight())
end

-- The combo: three items of 24 in a list of 72 under it.
local combo = QXCombo:new()
combo:initWithEmpty()
combo:setWidth(160)
combo:setHeight(24)
combo:setPositionX(100)
combo:setPositionY(100)
combo:setTitleText("pick")
layer:addChild(combo)
local list = combo:getList()
list:setHeight(72)
for _, title in ipairs({"alpha", "beta", "gamma"}) do
    local item = QXCheckBox:new()
    item:setHeight(24)
    item:setTitleText(title)
    list:addItem(item)
end
-- The pointer's arrival over a part and its leaving, so that the driver
-- clicks only once the engine has seen where the pointer is.
local function announceOver(component, label)
    component:addEventListener(QXUIEvent.MOUSE_OVER, QXFunction(function()
        print("OVER " .. label)
    end))
    component:addEventListener(QXUIEvent.MOUSE_OUT, QXFunction(function()
        print("OUT " .. label)
    end))
end
announceOver(combo, "combo")
for i = 0, list:numItems() - 1 do
    announceOver(list:getItem(i), list:getItem(i):getTitleText())
end
combo:addEventListener(QXUIEvent.CHANGE_TXT, QXFunction(function()
    print("CHANGE_TXT " .. combo:getTitleText())
end))
combo:addEventListener(QXUIEvent.CHANGE, QXFunction(function()
    print(combo:isSelected() and "SELECTED" or "DESELECTED")
    -- The list is open exactly while it hangs, shown, in the layer: looked
    -- at once the click has been handled.
    scheduler:delayCall(QXFunction(function()
        print((list:getParent() == layer and list:isVisible()) and "OPEN" or "CLOSED")
    end), 20)
end))

-- The scroll bar: 0..1000 from 0, step 10, buttons of 20 at both ends.
local bar = QXScroll:new()
bar:setVertical(true)
bar:initWithEmpty()
bar:setWidth(20)
bar:setHeight(240)
bar:setPositionX(500)
bar:setPositionY(100)
for _, part in ipairs({bar:getDecrease(), bar:getIncrease(), bar:getTrack()}) do
    part:setWidth(20)
    part:setHeight(20)
end
announceOver(bar:getIncrease(), "increase")
bar:setMaxVal(1000)
bar:setCurrVal(0)
layer:addChild(bar)
bar:addEventListener(QXUIEvent.CHANGE, QXFunction(function()
    print(string.format("VALUE %d %d", bar:getCurrVal(), scheduler:getRunningTime()))
end))

-- Ready once the first frame has laid the parts out.
scheduler:delayCall(QXFunction(function()
    print("INCREASE " .. box(bar:getIncrease()))
    print("READY " .. box(combo))
end), 50)

-- Q ends the program.
QXTouchProcessor:instance():addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    if e:getKeyCode() == 16 then
        QXPlatform:instance():exitGame(0)
    end
end, "QXKeyboardEvent"))
