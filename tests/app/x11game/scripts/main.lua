-- Start script of the X11 input tests: prints every input and window event
-- it receives, one line each, and does what the driver's keys ask.
-- Each line is flushed: the driver reads them as they come.
local function print(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
local stage = QXStage:instance()
local input = QXTouchProcessor:instance()
local platform = QXPlatform:instance()

-- Which run of the program this is: F5 starts the next one.
local generation = 1
local f = io.open("generation.txt", "r")
if f then
    generation = tonumber(f:read("*l")) + 1
    f:close()
end
f = io.open("generation.txt", "w")
f:write(generation)
f:close()
-- Whether the previous run's save was complete before this one started.
local saved = io.open("server_saved.txt", "r")
print("GENERATION " .. generation .. (saved and " saved" or " unsaved"))
if saved then
    saved:close()
end

local keyNames = {
    [QXKeyboardEvent.KEY_UP] = "KEY_UP",
    [QXKeyboardEvent.KEY_DOWN] = "KEY_DOWN",
}
for code, name in pairs(keyNames) do
    input:addEventListener(code, QXFunction(function(e)
        print(name .. " " .. e:getKeyCode() .. (e:isAltKey() and " alt" or ""))
    end, "QXKeyboardEvent"))
end
input:addEventListener(QXKeyboardEvent.KEY_CODE, QXFunction(function(e)
    print("KEY_CODE " .. tostring(e:getCharCode()) .. (e:isAltKey() and " alt" or ""))
end, "QXKeyboardEvent"))

local mouseNames = {
    MOUSE_DOWN = QXMouseEvent.MOUSE_DOWN,
    MOUSE_UP = QXMouseEvent.MOUSE_UP,
    CLICK = QXMouseEvent.CLICK,
    DOUBLE_CLICK = QXMouseEvent.DOUBLE_CLICK,
}
for name, code in pairs(mouseNames) do
    input:addEventListener(code, QXFunction(function(e)
        print(name .. " " .. e:getStageX() .. " " .. e:getStageY())
    end, "QXMouseEvent"))
end

local stageNames = {
    RESIZE = QXEvent.RESIZE,
    MOVE = QXEvent.MOVE,
    FULLSCREEN = QXEvent.FULLSCREEN,
    VISIBLE = QXEvent.VISIBLE,
}
for name, code in pairs(stageNames) do
    stage:addEventListener(code, QXFunction(function()
        print(name .. " " .. stage:getWidth() .. "x" .. stage:getHeight() .. " " .. tostring(stage:isVisible()))
    end))
end

-- Keys that ask for something (scan codes): C puts a text on the clipboard,
-- V prints the clipboard, B opens the pop-up, Q ends the program.
local actions = {
    [46] = function()
        platform:setClipboard("qx clip out")
        print("CLIPBOARD SET")
    end,
    [47] = function()
        print("CLIPBOARD " .. tostring(platform:getClipboard()))
    end,
    [48] = function()
        platform:navigateToURL("popup.html", 1)
        print("POPUP OPENED")
    end,
    [16] = function()
        platform:exitGame(0)
    end,
}
input:addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    local action = actions[e:getKeyCode()]
    if action then
        action()
    end
end, "QXKeyboardEvent"))

-- Started with "?scripts/main.lua&text=1" the game draws a line of text, so
-- the engine's fonts (and fontconfig under them) are in use when it ends;
-- with "&popup=1" it also opens the pop-up at once (the frame limit then ends
-- a run that has the pop-up's libraries loaded).
local args = __ARGS__ or {}
if tostring(args.text) == "1" or tostring(args.popup) == "1" then
    local line = QXTextField:new()
    line:setTextFont("SimSun", 16, false)
    line:setText("x11 test game")
    stage:addChild(line)
end
if tostring(args.popup) == "1" then
    actions[48]()
end

print("READY")
