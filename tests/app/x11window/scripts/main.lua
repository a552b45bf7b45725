-- Start script of the window tests (tests/app/x11_window.py): prints the
-- stage's size after each change the driver's keys ask for, and every mouse
-- button event, one flushed line each.
local function print(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
local stage = QXStage:instance()
local input = QXTouchProcessor:instance()

local mouseNames = {
    MOUSE_DOWN = QXMouseEvent.MOUSE_DOWN,
    MOUSE_UP = QXMouseEvent.MOUSE_UP,
    CLICK = QXMouseEvent.CLICK,
}
for name, code in pairs(mouseNames) do
    input:addEventListener(code, QXFunction(function(e)
        print(name .. " " .. e:getStageX() .. " " .. e:getStageY())
    end, "QXMouseEvent"))
end
for name, code in pairs({ ACTIVATE = QXEvent.ACTIVATE, DEACTIVATE = QXEvent.DEACTIVATE }) do
    stage:addEventListener(code, QXFunction(function()
        print(name)
    end))
end
input:addEventListener(QXKeyboardEvent.KEY_UP, QXFunction(function(e)
    print("KEY_UP " .. e:getKeyCode())
end, "QXKeyboardEvent"))

local function size()
    return stage:getWidth() .. "x" .. stage:getHeight()
end

-- A size asked for is reported a frame later, as the stage then holds it.
local pending = nil
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if pending then
        print("SIZE " .. pending .. " " .. size())
        pending = nil
    end
end))

-- Keys (scan codes): 1 to 5 ask for a size, S makes one slow frame, Q ends.
local sizes = { [2] = { 50, 50 }, [3] = { 0, 0 }, [4] = { -5, -5 }, [5] = { 300, 200 }, [6] = { 100, 1 } }
input:addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    local code = e:getKeyCode()
    print("KEY_DOWN " .. code)
    local wanted = sizes[code]
    if wanted then
        stage:setSize(wanted[1], wanted[2])
        pending = wanted[1] .. "x" .. wanted[2]
    elseif code == 31 then
        print("SLOW")
        local start = os.clock()
        while os.clock() - start < 1.5 do
        end
        print("SLOW DONE")
    elseif code == 16 then
        QXPlatform:instance():exitGame(0)
    end
end, "QXKeyboardEvent"))

print("READY " .. size())
