-- Start script of the X11 text input test: a focused input with undo
-- records and an alphabet-only input after it. Each change of the focused
-- input's text is printed as "TEXT <text> <caret>", bytes of 0x80 or more
-- as \xHH; the driver types and watches.
local function print(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
local stage = QXStage:instance()
local layer = QXLayer:uiLayer()
stage:addChild(layer)
QXUIManager:init(layer)

local function shown(text)
    return (text:gsub("[\128-\255]", function(c) return string.format("\\x%02X", c:byte()) end))
end

local function add(name, y)
    local input = QXTextInput:new()
    input:setName(name)
    input:setWidth(300)
    input:setHeight(24)
    input:setPositionX(100)
    input:setPositionY(y)
    input:initWithEmpty()
    input:setUseRecords(true)
    layer:addChild(input)
    return input
end

local first = add("first", 100)
local second = add("second", 140)
second:setAlphabet(true)

local last = nil
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    local input = QXTextInput.sTextInput
    if not input then
        return
    end
    local line = input:getName() .. " " .. shown(input:getTitleText()) .. " " .. QXTextField.sSelectIndex
    if line ~= last then
        last = line
        print("TEXT " .. line)
    end
end))

first:setTextInput(0)
print("READY")

-- Escape ends the program.
QXTouchProcessor:instance():addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    if e:getKeyCode() == 1 then
        QXPlatform:instance():exitGame(0)
    end
end, "QXKeyboardEvent"))
