-- Create-use-release cycles a game repeats all session, each run N and then
-- 8N times in one state without a forced collection: the Lua heap, the live
-- counts of the classes a cycle makes and the resident memory must stay
-- within their slack from N to 8N. GROWTH_CYCLES sets N (the long form runs
-- a larger one), GROWTH_ONLY one cycle by name.
local N = tonumber(os.getenv("QX_GROWTH_CYCLES") or "") or GROWTH_CYCLES or 300
local ONLY = os.getenv("QX_GROWTH_ONLY")
local PER_CYCLE = 10

-- Slack: a quarter of the reading at N, plus a fixed margin per measure
-- (for live counts, one object for every seventh cycle of the 7N). The
-- heap takes a few thousand frames to settle once a cycle starts (objects
-- made and deleted every frame raise it to about 2.4 MB by 3,000 frames,
-- where it stays): the short form allows for that, the long form, whose N
-- is past it, holds to 256 KB.
local HEAP_SLACK_KB = tonumber(os.getenv("QX_GROWTH_HEAP_SLACK_KB") or "") or 1536
local LIVE_SLACK = N
-- The sanitizers keep freed memory in quarantine (up to 256 MB), so resident
-- memory is only held to a wide margin here; the long form sets its own.
local RESIDENT_SLACK_KB = tonumber(os.getenv("QX_GROWTH_RESIDENT_SLACK_KB") or "") or 160 * 1024

local function residentKb()
  local status = io.open("/proc/self/status", "r")
  if not status then return 0 end
  local kb = 0
  for line in status:lines() do
    local value = line:match("^VmRSS:%s+(%d+)")
    if value then kb = tonumber(value) end
  end
  status:close()
  return kb
end

local function liveOf(classes)
  local total = 0
  for _, name in ipairs(classes) do total = total + test.liveCount(name) end
  return total
end

local scheduler = QXScheduler:instance()
local dispatcher = QXEventDispatcher:createObj()
local fired = 0
local function onFire() fired = fired + 1 end

-- {name, classes whose live count is watched, one cycle}
local cycles = {
  {"points left to the collector", {}, function(k)
    for i = 1, PER_CYCLE do
      local p = QXPoint(i, k)
      local v = QXVector3(i, k, 1)
      p.x = p.x + v.z
    end
  end},
  {"objects made with new and deleted", {"QXData", "QXObjectVector"}, function(k)
    for i = 1, PER_CYCLE do
      local d = QXData:new()
      d:setString("cycle " .. k)
      local list = QXObjectVector:new()
      list:push(d)
      list:delete()
      d:delete()
    end
  end},
  {"objects left to the collector", {"QXData"}, function(k)
    for i = 1, PER_CYCLE do
      local d = QXData()
      d:setInt(k)
    end
  end},
  {"byte arrays", {}, function(k)
    for i = 1, PER_CYCLE do
      local collected = QXByteArray()
      collected:init(64)
      for j = 1, 16 do collected:writeInt(j * k) end
      collected:setPosition(0)
      assert(collected:readInt() == k)
      local deleted = QXByteArray:new()
      deleted:init(1024)
      deleted:writeShort(k)
      deleted:delete()
    end
  end},
  {"string lists", {}, function(k)
    for i = 1, PER_CYCLE do
      local names = QXStringVector()
      names:push("a" .. i)
      names:push("b" .. k)
    end
  end},
  {"delayed calls", {"QXAnimatable"}, function(k)
    for i = 1, PER_CYCLE do
      scheduler:delayCall(QXFunction(onFire), 0)
    end
  end},
  {"listeners added, fired and removed", {}, function(k)
    local listener = QXFunction(onFire)
    dispatcher:addEventListener(QXEvent.CHANGE, listener)
    test.advance(0)
    for i = 1, PER_CYCLE do test.dispatch(dispatcher, QXEvent.CHANGE) end
    dispatcher:removeEventListener(QXEvent.CHANGE, listener)
  end},
}

-- Runs count cycles of one kind, a frame each. The heap and the live counts
-- are read every frame and their largest value counts: a single reading
-- lands anywhere in the collector's cycle, and objects left to the
-- collector stay counted until it reaches them. Resident memory is read at
-- the end.
local function window(cycle, from, count)
  local heap, live = 0, 0
  for k = from, from + count - 1 do
    cycle[3](k)
    test.advance(16)
    heap = math.max(heap, collectgarbage("count"))
    live = math.max(live, liveOf(cycle[2]))
  end
  return {heap = heap, live = live, resident = residentKb()}
end

local failures, figures = {}, {}
for _, cycle in ipairs(cycles) do
  if not ONLY or ONLY == cycle[1] then
    local atN = window(cycle, 1, N)
    window(cycle, N + 1, 6 * N)
    local at8N = window(cycle, 7 * N + 1, N)
    local line = string.format("%-36s heap %6.0f -> %6.0f KB, live %4d -> %4d, resident %7d -> %7d KB", cycle[1],
      atN.heap, at8N.heap, atN.live, at8N.live, atN.resident, at8N.resident)
    figures[#figures + 1] = line
    local grew = {}
    if at8N.heap > atN.heap * 1.25 + HEAP_SLACK_KB then grew[#grew + 1] = "Lua heap" end
    if at8N.live > atN.live * 1.25 + LIVE_SLACK then grew[#grew + 1] = "live count" end
    if at8N.resident > atN.resident * 1.25 + RESIDENT_SLACK_KB then grew[#grew + 1] = "resident memory" end
    if #grew > 0 then failures[#failures + 1] = line .. " (" .. table.concat(grew, ", ") .. " grew)" end
  end
end
print(string.format("growth sweep: %d cycles, N = %d frames of %d", #figures, N, PER_CYCLE))
print(table.concat(figures, "\n"))
assert(fired > 0, "the calls and listeners ran")
dispatcher:delete()
assert(#failures == 0, "grew from N to 8N cycles:\n" .. table.concat(failures, "\n"))
