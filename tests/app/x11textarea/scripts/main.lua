-- Start script of the X11 text area test: a text area of 100 lines with its
-- two scroll bars. Each move of the vertical bar is printed as
-- "VALUE <value> <title offset y>"; the driver turns the wheel over the
-- text and clicks the bar's increase button, then clicks into the text and
-- presses Enter.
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

local area = QXTextArea:new()
area:setWidth(300)
area:setHeight(200)
area:setPositionX(100)
area:setPositionY(100)
area:initWithEmpty()
layer:addChild(area)
local lines = {}
for i = 1, 100 do
    lines[i] = "line " .. i
end
area:setUseSliceTitles(true)
area:setSliceTitles(table.concat(lines, "\n"))

-- The vertical bar: 16 wide, buttons of 16 at both ends, a thumb of 20.
local bar = area:getVScroll()
bar:setWidth(16)
area:getHScroll():setHeight(16)
for _, part in ipairs({bar:getDecrease(), bar:getIncrease(), bar:getTrack()}) do
    part:setWidth(16)
    part:setHeight(16)
end
bar:getTrack():setHeight(20)

local function announceOver(component, label)
    component:addEventListener(QXUIEvent.MOUSE_OVER, QXFunction(function()
        print("OVER " .. label)
    end))
    component:addEventListener(QXUIEvent.MOUSE_OUT, QXFunction(function()
        print("OUT " .. label)
    end))
end
announceOver(area, "area")
announceOver(bar:getIncrease(), "increase")
bar:addEventListener(QXUIEvent.CHANGE, QXFunction(function()
    print(string.format("VALUE %d %d", bar:getCurrVal(), area:getTitleOffsetY()))
end))

-- Once the area has the focus, a KEY_CODE listener added after the area's
-- own prints the first byte of each character it reads: "CHAR <byte>".
local listening = false
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if listening or QXTextInput.sTextInput ~= area then
        return
    end
    listening = true
    QXTouchProcessor:instance():addEventListener(QXKeyboardEvent.KEY_CODE, QXFunction(function(e)
        local text = e:getCharCode()
        print("CHAR " .. (text and tostring(string.byte(text)) or "nil"))
    end, "QXKeyboardEvent"))
    print("LISTENING")
end))

-- Ready once the first frames have placed the bars.
scheduler:delayCall(QXFunction(function()
    print("INCREASE " .. box(bar:getIncrease()))
    print("READY " .. box(area))
end), 100)

-- Q ends the program.
QXTouchProcessor:instance():addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    if e:getKeyCode() == 16 then
        QXPlatform:instance():exitGame(0)
    end
end, "QXKeyboardEvent"))
