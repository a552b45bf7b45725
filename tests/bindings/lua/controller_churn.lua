-- Keyframe records made for the particle affectors and left to the
-- collector, 30 a frame with no forced collection: the Lua heap stays flat
-- from N to 8N frames. Each record's value waits in the runtime's tables
-- until a collection clears it, and the collector, paced by the heap alone,
-- let those tables and so the heap grow with every cycle (9 MB after 5,000
-- frames, 104 MB after 60,000) until the records paced it as the other
-- values scripts make do.
local FRAMES = 300

local function run(frames, from)
  local peak = 0
  for frame = 1, frames do
    for i = 1, 30 do
      local record = QXParticleSystem:createController("scaler_fader")
      assert(record ~= nil)
    end
    test.advance(16)
    if frame > from then peak = math.max(peak, collectgarbage("count")) end
  end
  return peak
end

local atN = run(FRAMES, 0)
local at8N = run(7 * FRAMES, 6 * FRAMES)
local figures = string.format("heap %.0f KB after %d frames, %.0f KB after %d", atN, FRAMES, at8N, 8 * FRAMES)
print(figures)
assert(at8N <= atN * 1.25 + 512, "the Lua heap grew: " .. figures)
