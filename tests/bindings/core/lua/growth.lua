-- Values made every frame and let go, as games make them, with no forced
-- collection: points left to the collector, objects made with new and
-- deleted. The Lua heap must stay flat from N to 8N frames: the runtime's
-- tables of values (by address, for collection, made by new) must not keep
-- the room of every value a collection cycle saw.
local FRAMES = GROWTH_FRAMES or 1000
local PER_FRAME = 15

-- The largest heap over the frames run: a single reading lands anywhere in
-- the collector's cycle.
local function run(frames, from)
  local peak = 0
  for frame = 1, frames do
    for i = 1, PER_FRAME do
      local p = QXPoint(i, frame)
      p.x = p.x + 1
    end
    for i = 1, PER_FRAME do
      local d = QXData:new()
      d:setInt(i)
      d:delete()
    end
    test.advance(16)
    if frame > from then peak = math.max(peak, collectgarbage("count")) end
  end
  return peak
end

local atN = run(FRAMES, 0)
local at8N = run(7 * FRAMES, 6 * FRAMES)
GROWTH_RESULT = string.format("heap %.0f KB after %d frames, %.0f KB after %d", atN, FRAMES, at8N, 8 * FRAMES)
print(GROWTH_RESULT)
-- Slack: a quarter of the peak over the first N frames, and 256 KB.
assert(at8N <= atN * 1.25 + 256, "the Lua heap grew: " .. GROWTH_RESULT)
