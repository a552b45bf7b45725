-- Start script of the X11 widget test: a button built from a layout file,
-- whose mouse events are printed by code, one line each, as they arrive.
-- Each line is flushed: the driver reads them as they come.
local function print(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
local stage = QXStage:instance()
local layer = QXLayer:uiLayer()
stage:addChild(layer)
QXUIManager:init(layer)

-- The button's place on the stage: its own offset plus its parents' below
-- the stage (whose own position is the window's on the screen).
local function stageOrigin(object)
    local x, y = 0, 0
    while object:getParent() do
        x = x + object:getPositionX()
        y = y + object:getPositionY()
        object = object:getParent()
    end
    return x, y
end

local layout = QXLayout:new()
layout:addEventListener(QXObjEvent.OBJ_INITED, QXFunction(function()
    local button = layout:findComponent("ok")
    for _, code in ipairs({QXMouseEvent.MOUSE_DOWN, QXMouseEvent.CLICK, QXMouseEvent.MOUSE_UP}) do
        button:addEventListener(code, QXFunction(function(e)
            print("BUTTON " .. e:getType())
        end, "QXMouseEvent"))
    end
    local x, y = stageOrigin(button)
    print(string.format("READY %d %d %d %d", x, y, button:getWidth(), button:getHeight()))
end))
layer:addChild(layout)
layout:setLayout("ui/button.xml")

-- Q ends the program.
QXTouchProcessor:instance():addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    if e:getKeyCode() == 16 then
        QXPlatform:instance():exitGame(0)
    end
end, "QXKeyboardEvent"))
