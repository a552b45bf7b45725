-- The growth sweep on the server: create-use-release cycles a game server
-- repeats all session, each run N and then 8N times in the server's own
-- state without a forced collection. One cycle runs per TimerDispatch (the
-- test's clock lets the loop run its turns without waiting); a cycle that
-- waits for the client or for timers completes on a later call. The Lua
-- heap (its largest reading in a window), the live counts the server keeps
-- (objects in use, documents, collections and indexed ids of the store,
-- open file descriptors, threads; the largest in a window) and resident
-- memory must stay within their slack from N to 8N.
-- QX_GROWTH_SERVER_CYCLES sets N, QX_GROWTH_ONLY one cycle by name.
local N = tonumber(os.getenv("QX_GROWTH_SERVER_CYCLES") or "") or 10
local ONLY = os.getenv("QX_GROWTH_ONLY")
local HEAP_SLACK_KB = tonumber(os.getenv("QX_GROWTH_HEAP_SLACK_KB") or "") or 512
-- The sanitizers keep freed memory in quarantine (up to 256 MB) unless
-- told not to: the short form holds resident memory to a wide margin only.
local RESIDENT_SLACK_KB = tonumber(os.getenv("QX_GROWTH_RESIDENT_SLACK_KB") or "") or 160 * 1024
-- Live counts are read at the same point of a cycle in both windows, so
-- they must match but for what is in flight (a file the log writer has not
-- closed yet, a message on its way).
local LIVE_SLACK = 2

local function report(line)
  local f = io.open("growth.txt", "a")
  f:write(line, "\n")
  f:close()
end

-- The world: one map and scene the objects come and go in.
local map = _NewMap("growth", 84, 32)   -- 4032 x 1024 pixels
local scene = _AddScene(map, 0, 0)

-- The link: the client announces itself with 600, the server sends 610
-- and the client answers each with 611 carrying the same fields.
_ProtoTemplateToTree(610, {{"n", "INT", 1}, {"text", "CHAR", 32}})
_ProtoTemplateToTree(611, {{"n", "INT", 1}, {"text", "CHAR", 32}})
local player
local answered = 0

-- The store: one database for the whole run.
local db = _CreateDB()
assert(_ConnectDB(db, "localhost", "growth", "", ""), "the database did not connect")
assert(_InsertDB(db, "bag", {stays = true}))

-- Logs: one rotated every minute of the (test's) calendar, one never.
local ROTATED, PLAIN = 900, 901
_RegistLuaLogFile(ROTATED, "log/growth_rotated", "# growth sweep\n", 60)
_RegistLuaLogFile(PLAIN, "log/growth_plain", "", 0)
local calendar = 1800000000
_GrowthSetCalendar(calendar)

-- The script's own timers, as a game keeps them: records due at a time,
-- fired and dropped by TimerDispatch.
local timers, nextTimer = {}, 0
local serverNow = 0
local function addTimer(delay, fn)
  nextTimer = nextTimer + 1
  timers[nextTimer] = {due = serverNow + delay, fn = fn}
  return nextTimer
end
local function fireTimers()
  for id, timer in pairs(timers) do
    if timer.due <= serverNow then
      timers[id] = nil
      timer.fn()
    end
  end
end

-- Each cycle: step(k) runs cycle k and answers true once it is complete
-- (else it is called again on the next TimerDispatch).
local held = {}
local waiting = {}
local cycles = {
  {"objects in a scene, moved and released", function(k)
    for i, id in ipairs(held) do
      -- Half leave the scene first, half are released from inside it.
      if (k + i) % 2 == 0 then _ObjLeaveScene(id) end
      _ReleaseObj(id)
    end
    held = {}
    for i = 1, 4 do
      local id = _CreateObj(2, -1)
      _SetMoveSpeed(id, 400)
      _ObjEnterScene(id, scene, 100 + (k * 37 + i * 500) % 3800, 100 + (k * 13 + i * 200) % 800)
      _StartMove(id, 100 + (k * 53 + i * 300) % 3800, 100 + (k * 29) % 800, 0)
      held[i] = id
    end
    return true
  end},
  {"documents under one collection", function(k)
    -- Records come and go beside one that stays; the run's counter is kept
    -- in a collection of its own (an update of "bag" itself would make the
    -- store rebuild its ids there every cycle).
    assert(_InsertDB(db, "bag", {cycle = k, slot = 1, name = "item " .. k}))
    assert(_InsertDB(db, "bag", {cycle = k, slot = 2, name = "item " .. k}))
    assert(_UpdateDB(db, "meta", {key = "cycles"}, {key = "cycles", value = k}, 1, 0))
    local cursor = assert(_FindDB(db, "bag", {cycle = k}))
    local doc = {}
    while _NextCursor(cursor, doc) do doc = {} end
    _FreeCursor(cursor)
    assert(_DeleteDB(db, "bag", {cycle = k}))
    return true
  end},
  {"documents under fresh collections", function(k)
    local name = "player" .. k
    assert(_InsertDB(db, name, {cycle = k, slot = 1, name = "item " .. k}))
    assert(_InsertDB(db, name, {cycle = k, slot = 2, name = "item " .. k}))
    assert(_UpdateDB(db, name, {slot = 1}, {cycle = k, slot = 1, name = "used"}))
    local cursor = assert(_FindDB(db, name, {cycle = k}))
    assert(_CountCursor(cursor) == 2)
    local found = _FindDB(db, name, {slot = 2})
    _FreeCursor(cursor)
    -- The other cursor is left to the collector, as scripts do.
    assert(found and _DeleteDB(db, name, {}))
    return true
  end},
  {"logs written and rotated", function(k)
    -- A minute of the calendar a cycle: the rotated log moves to a new
    -- file every cycle and closes the one before.
    calendar = calendar + 60
    _GrowthSetCalendar(calendar)
    for i = 1, 3 do _WriteLuaLog(ROTATED, "cycle", k, "line", i, i * 0.5) end
    _WriteLuaLog(PLAIN, "cycle", k)
    -- Files of four minutes ago are done with: the disk keeps only a few.
    os.remove("log/growth_rotated" .. os.date("_%Y-%m-%d-%H-%M", calendar - 240) .. ".log")
    return true
  end},
  {"timers made and fired", function(k)
    if waiting.timers == nil then
      waiting.timers = 3
      for i = 1, 3 do
        addTimer((i - 1) * 28, function() waiting.timers = waiting.timers - 1 end)
      end
    end
    if waiting.timers > 0 then return false end
    waiting.timers = nil
    return true
  end},
  {"messages over the link", function(k)
    if not player then return false end
    if waiting.message == nil then
      waiting.message = k
      _SendMsg(610, player, {n = k, text = "message " .. k, textLen = 0})
    end
    if answered < k then return false end
    waiting.message = nil
    return true
  end},
}

function MsgDispatch(id, msgId)
  if msgId == 600 and not player then
    player = _CreateObj(0, 0)
    _SetObjLogined(player)
    _SetObjReady(player)
  elseif msgId == 611 then
    local m = {text = {}}
    _ReadMsg(msgId, m)
    if m.n == waiting.message and string.char(unpack(m.text)) == "message " .. m.n then answered = m.n end
  end
end

local plan = {}
for _, cycle in ipairs(cycles) do
  if not ONLY or ONLY == cycle[1] then plan[#plan + 1] = cycle end
end
local index, done, windows = 1, 0, {}
local failures = {}
local COUNTS = {"objects", "documents", "collections", "ids", "fds", "threads"}

local function measure()
  local w = done <= N and 1 or (done > 7 * N and 2 or nil)
  if not w then return end
  local probe = _GrowthProbe(db)
  local window = windows[w] or {heap = 0}
  windows[w] = window
  window.heap = math.max(window.heap, collectgarbage("count"))
  for _, name in ipairs(COUNTS) do window[name] = math.max(window[name] or 0, probe[name]) end
  window.resident = probe.residentKb
end

local function finishCycle(cycle)
  for _, id in ipairs(held) do _ReleaseObj(id) end
  held = {}
  local atN, at8N = windows[1], windows[2]
  local counts = {}
  local grew = {}
  for _, name in ipairs(COUNTS) do
    counts[#counts + 1] = string.format("%s %d -> %d", name, atN[name], at8N[name])
    if at8N[name] > atN[name] + LIVE_SLACK then grew[#grew + 1] = name end
  end
  local line = string.format("%-40s heap %6.0f -> %6.0f KB, resident %7d -> %7d KB, %s", cycle[1], atN.heap,
    at8N.heap, atN.resident, at8N.resident, table.concat(counts, ", "))
  report(line)
  if at8N.heap > atN.heap * 1.25 + HEAP_SLACK_KB then grew[#grew + 1] = "Lua heap" end
  if at8N.resident > atN.resident * 1.25 + RESIDENT_SLACK_KB then grew[#grew + 1] = "resident memory" end
  if #grew > 0 then failures[#failures + 1] = cycle[1] .. " (" .. table.concat(grew, ", ") .. " grew)" end
end

local finished = false
function TimerDispatch(now)
  serverNow = now
  fireTimers()
  if finished then return end
  local cycle = plan[index]
  if not cycle then
    finished = true
    for _, failure in ipairs(failures) do report("grew from N to 8N cycles: " .. failure) end
    report(#failures == 0 and "GROWTH OK" or "GROWTH FAILED")
    return
  end
  if not cycle[2](done + 1) then return end
  done = done + 1
  measure()
  if done == 8 * N then
    finishCycle(cycle)
    index, done, windows = index + 1, 0, {}
  end
end
