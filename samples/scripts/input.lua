-- Keyboard and mouse: the arrow keys move the marker, a click puts the ball
-- where it was made, a double click also copies its position to the
-- clipboard, and B opens a help page in the pop-up over the window. The
-- title shows the last key and the typed text. F11, F5 and HOME are the
-- shell's own keys (full screen, restart, hide and show).
local stage = QXStage:instance()
local input = QXTouchProcessor:instance()
local platform = QXPlatform:instance()
local marker, ball = SAMPLE.marker, SAMPLE.ball

-- Scan codes.
local UP, DOWN, LEFT, RIGHT, B = 200, 208, 203, 205, 48
local steps = {[UP] = {0, -8}, [DOWN] = {0, 8}, [LEFT] = {-8, 0}, [RIGHT] = {8, 0}}
local typed = ""

input:addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(e)
    local key = e:getKeyCode()
    local step = steps[key]
    if step then
        marker:setPositionX(marker:getPositionX() + step[1])
        marker:setPositionY(marker:getPositionY() + step[2])
    elseif key == B then
        platform:navigateToURL("help.html", 1)
    end
    stage:setTitle("QX key " .. key .. " " .. typed)
end, "QXKeyboardEvent"))

input:addEventListener(QXKeyboardEvent.KEY_CODE, QXFunction(function(e)
    typed = (typed .. (e:getCharCode() or "")):sub(-16)
end, "QXKeyboardEvent"))

input:addEventListener(QXMouseEvent.CLICK, QXFunction(function(e)
    ball:setPositionX(e:getStageX() - ball:getWidth() / 2)
    ball:setPositionY(e:getStageY() - ball:getHeight() / 2)
end, "QXMouseEvent"))

input:addEventListener(QXMouseEvent.DOUBLE_CLICK, QXFunction(function(e)
    platform:setClipboard(e:getStageX() .. "," .. e:getStageY())
end, "QXMouseEvent"))
