-- Sprites made with new and deleted, 30 a frame, with no forced collection
-- (as a game that never calls collectgarbage): the Lua heap stays flat from
-- N to 8N frames. Each sprite's value once stayed noted until a collection
-- cleared it, and the notes' table kept the room of every value a cycle saw.
local FRAMES = tonumber(os.getenv("QX_SPRITE_CHURN_FRAMES") or "") or 1000

local function run(frames, from)
  local peak = 0
  for frame = 1, frames do
    for i = 1, 30 do
      local sprite = QXSprite:new()
      sprite:setPositionX(i)
      sprite:delete()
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
-- Slack: a quarter of the peak over the first N frames, and 1.5 MB: the
-- collector takes a few thousand frames to settle (to about 2.7 MB, where it
-- stays: 2,704 KB after 3,000 frames, 2,681 KB after 24,000).
assert(at8N <= atN * 1.25 + 1536, "the Lua heap grew: " .. figures)
