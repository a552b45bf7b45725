-- Plays a sound from a local file and prints each change of its state: it
-- loads, plays, is paused and resumed, and finishes by itself.
-- Frames of 20 ms, so the sound's 400 ms span a known part of the run.
QXStage:instance():setFrameSleep(20)
local manager = QXSoundManager:instance()
local sound, name = manager:playSound("sounds/chime.mp3", false, 2)
print("playSound", name, sound ~= nil)
print("master", manager:getVolume())
sound:setVolume(0.5)
sound:setPan(-0.25)
print("sound", sound:getVolume(), sound:getPan(), sound:getLength(), sound:getPosition())

local function stateOf()
    if not sound:hasData() then
        return "loading"
    end
    return sound:isPlaying() and "playing" or "stopped"
end

local last, frames, paused, resumed, done = nil, 0, false, false, false
QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    if done then
        return
    end
    local state = stateOf()
    if state ~= last then
        print("state", state)
        last = state
    end
    if state == "playing" then
        frames = frames + 1
        if frames == 2 and not paused then
            paused = true
            sound:pause()
            print("pause", tostring(sound:isPlaying()), tostring(sound:hasData()))
        end
    elseif paused and not resumed then
        resumed = true
        sound:resume()
        print("resume", tostring(sound:isPlaying()))
        last = "playing"
    elseif resumed and state == "stopped" then
        done = true
        print("finished")
        manager:destroySound(sound)
        print("destroyed", pcall(function() return sound:isPlaying() end))
    end
end))
