-- The sound manager and its sounds, on a manager without a device.

local function expectError(expected, f, ...)
  local ok, message = pcall(f, ...)
  assert(not ok, "call was expected to fail: " .. expected)
  assert(message == expected, "got [[" .. tostring(message) .. "]], expected [[" .. expected .. "]]")
end

local manager = QXSoundManager:instance()
assert(manager ~= nil)
assert(manager:getVolume() == 1)
manager:setVolume(0.25)
assert(manager:getVolume() == 0.25)

-- playSound gives the sound and the file name again; loop and priority are
-- optional, and a priority far outside the int range is held to it.
local sound, name = manager:playSound("sounds/a.mp3")
assert(sound ~= nil and name == "sounds/a.mp3")
local again, name2 = manager:playSound("sounds/b.mp3", true, 1e300)
assert(name2 == "sounds/b.mp3")
assert(again == sound, "a sound that is not playing is taken over")
assert(not sound:isPlaying() and not sound:hasData())

-- Length and position are not supported.
assert(sound:getLength() == 0 and sound:getPosition() == 0)
sound:setPosition(-1)
sound:setPosition(2 ^ 40)
assert(sound:getPosition() == 0)

sound:setVolume(0.5)
sound:setPan(-0.75)
assert(sound:getVolume() == 0.5 and sound:getPan() == -0.75)
sound:replay()
sound:pause()
sound:resume()
sound:stop()
sound:destroy()
assert(sound:getVolume() == 0.5, "destroy keeps the object usable")
assert(not sound:hasData())

expectError("error in function 'playSound'.\n     argument #2 is '[no object]'; 'string' expected.\n",
            manager.playSound, manager)
expectError("error in function 'playSound'.\n     argument #3 is 'number'; 'boolean' expected.\n",
            manager.playSound, manager, "x.mp3", 1)
expectError("error in function 'setVolume'.\n     argument #2 is 'string'; 'number' expected.\n",
            sound.setVolume, sound, "loud")
expectError("error in function 'destroySound'.\n     argument #2 is 'QXSoundManager'; 'QXSound' expected.\n",
            manager.destroySound, manager, manager)
expectError("invalid 'self' in function 'isPlaying'", sound.isPlaying, nil)

-- destroySound deletes it: the script's value of it is refused from then on.
manager:destroySound(sound)
expectError("invalid 'self' in function 'getVolume'", sound.getVolume, sound)
KEPT = manager:playSound("sounds/c.mp3")
assert(KEPT ~= nil and KEPT ~= sound)
