-- Sound: the ball chimes each time it turns at an edge, panned to that edge
-- and a little softer on the left. Sounds that have finished are handed
-- out again, so the chimes never pile up.
local manager = QXSoundManager and QXSoundManager:instance()
local ball = SAMPLE and SAMPLE.ball
if not manager or not ball then
    return
end
local stage = QXStage:instance()
local lastX, direction = ball:getPositionX(), 0

stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    local x = ball:getPositionX()
    local now = x > lastX and 1 or (x < lastX and -1 or direction)
    if direction ~= 0 and now ~= direction then
        local chime = manager:playSound("sounds/chime.mp3")
        if chime then
            -- Moving left now: it turned at the right edge.
            local edge = now < 0 and 0.8 or -0.8
            chime:setPan(edge)
            chime:setVolume(edge > 0 and 1 or 0.9)
        end
    end
    lastX, direction = x, now
end))
