-- The state-scale sweep on the server: every script function the server
-- registers (the globals with a leading underscore) is timed against what
-- a game server accumulates over a session, held at n and at 4n: objects
-- in use, objects in a scene (on a map of as many cells per object, so a
-- scan meets as many neighbours), documents in a store, cells of a map,
-- message templates, scenes, packets waiting for the client, lines written
-- to a log, the length of a text. Then the messages the client sends (a
-- move, a stop, one for the script) against scenes of n and 4n objects.
-- A call whose cost at 4n is past LIMIT times its cost at n (and past it
-- by FLOOR_US) fails; so does a state whose building costs more an item at
-- 4n than at n. Two holders of one kind (two scenes, two stores, two maps)
-- are timed in alternating rounds; a holder there is one of (the object
-- pool, the template table, the send ring) is timed at n, grown to 4n and
-- timed again. A function the server registers that no shape below names
-- fails the sweep, so a new one is timed or said why not.
--
-- QX_SCALE_FORM=long times larger states with more rounds. The results go
-- to scale.txt, ending "STATE SCALE OK" or "STATE SCALE FAILED".
local LONG = os.getenv("QX_SCALE_FORM") == "long"
local ONLY = os.getenv("QX_SCALE_ONLY")
local LIMIT = tonumber(os.getenv("QX_SCALE_LIMIT") or "") or 2.5
local FLOOR_US = 3
local ITEM_FLOOR_US = 0.25
local ROUNDS = LONG and 7 or 5
-- A state's size: doubled from NMIN while building it takes less than the
-- budget, up to its kind's most.
local BUDGET = LONG and 1.0 or 0.25
local NMIN = 64
local ROUND_SECONDS = 0.002
local clock = _ScaleClock

local function report(line)
  local f = io.open("scale.txt", "a")
  f:write(line, "\n")
  f:close()
end

local function median(list)
  local t = {}
  for i, v in ipairs(list) do t[i] = v end
  table.sort(t)
  local n = #t
  if n == 0 then return 0 end
  if n % 2 == 1 then return t[(n + 1) / 2] end
  return (t[n / 2] + t[n / 2 + 1]) / 2
end

-- The script's loop: the sweep runs in a coroutine that TimerDispatch
-- resumes, so the server's loop turns (and the client's messages arrive)
-- between its steps.
local function pause()
  coroutine.yield()
end

-- --- the link -------------------------------------------------------------------------------

-- The client announces itself with 600; asked with 640 (kind, count, x,
-- y) it sends 641, count messages of that kind to (x, y), then 642.
_ProtoTemplateToTree(640, {{"kind", "INT", 1}, {"count", "INT", 1}, {"x", "INT", 1}, {"y", "INT", 1}})
_ProtoTemplateToTree(700, {{"x", "INT", 1}, {"y", "INT", 1}})
_ProtoTemplateToTree(650, {{"n", "INT", 1}, {"text", "CHAR", 32}})
local player
local batch = {}

function MsgDispatch(id, msgId)
  if msgId == 600 and not player then
    player = _CreateObj(0, 0)
    _SetObjLogined(player)
    _SetObjReady(player)
    _UpdateCharCacheAttr(player, 0, 1)
    _SetMoveSpeed(player, 200)
  elseif msgId == 641 then
    batch.started = clock()
  elseif msgId == 642 then
    batch.seconds = clock() - (batch.started or clock())
  elseif msgId == 700 then
    local m = {}
    _ReadMsg(700, m)
  end
end

-- --- verdicts -----------------------------------------------------------------------------

local failures = {}
local timedCount = 0

local function verdict(label, member, n, a, b, per)
  timedCount = timedCount + 1
  local ratio = a > 0 and b / a or (b > 0 and math.huge or 1)
  -- A cost per item is held to a millisecond over the 4n items, and to a
  -- quarter of a microsecond an item: a walk over items spread through
  -- memory reads each from the caches at n and from memory at 4n, which
  -- costs about that; work an item that grew with n would cost far more.
  local perItem = per and per ~= "call" and per ~= "message" and per ~= "change"
  local over = ratio > LIMIT and (perItem and (b - a) * 1e6 * 4 * n > 1000 and (b - a) * 1e6 > ITEM_FLOOR_US or
                                  (not perItem and (b - a) * 1e6 > FLOOR_US))
  report(string.format("%-44s %-26s n=%-7d %9.2f us -> %9.2f us a %s (%.2fx)%s", label, member, n, a * 1e6, b * 1e6,
                       per or "call", ratio, over and " OVER" or ""))
  return over, ratio
end

-- Growth known and left for now, by state and function (or form):
-- reported, not failed (QX_SCALE_RUN_KNOWN=1 fails them too). They are
-- the sweeps' list of known faults (tests/sweeps/known_faults.txt, whose
-- path the test gives as SCALE_KNOWN_FILE), the lines
-- "server-scale/<state>:<form>", a tab, then the fault.
local KNOWN = {}
do
  local f = SCALE_KNOWN_FILE and io.open(SCALE_KNOWN_FILE, "r")
  for line in f and f:lines() or function() end do
    local state, form, note = line:match("^server%-scale/([^:\t]+):([^\t]+)\t(.*)$")
    if state then KNOWN["state " .. state .. ": " .. form] = note end
  end
  if f then f:close() end
end
local RUN_KNOWN = os.getenv("QX_SCALE_RUN_KNOWN") == "1"

local function fail(label, member, n, a, b, ratio, per)
  -- A known form is known with its turn after it too.
  local form = member:gsub(" with its fold$", ""):gsub(" with the ticks after$", "")
  local known = KNOWN[label .. ": " .. form]
  if known and not RUN_KNOWN then
    report(string.format("known: %s: %s (%s)", label, member, known))
    return
  end
  failures[#failures + 1] = string.format("%s: %s %.2f us a %s at n = %d, %.2f us at 4n (%.1fx)", label, member,
                                          a * 1e6, per or "call", n, b * 1e6, ratio)
end

-- --- holders ------------------------------------------------------------------------------

-- A holder of items: grow(h, i) adds item i (answering what calls name it
-- by); make() answers a new holder, or the one there is (single).
local Holder = {}
Holder.__index = Holder

local function newHolder(kind, size)
  local h = setmetatable({kind = kind, items = {}, next = 0, cursor = 0, size = size}, Holder)
  h.ref = kind.make(h)
  return h
end

-- Grows the holder to `count` items; answers the seconds the growing
-- took. A kind with a chunk lets the loop turn after each chunk of items
-- (a log's thread drains what was written), untimed.
function Holder:growTo(count)
  local spent = 0
  while self.next < count do
    local t0 = clock()
    local last = math.min(count, self.next + (self.kind.chunk or count))
    while self.next < last do
      self.next = self.next + 1
      local ok, item = pcall(self.kind.grow, self, self.next)
      if not ok then error(string.format("%s: item %d refused: %s", self.kind.name, self.next, tostring(item)), 0) end
      self.items[#self.items + 1] = item
    end
    spent = spent + (clock() - t0)
    if self.kind.chunk then pause() end
  end
  return spent
end

-- An item from the middle half, a different one each call.
function Holder:pick()
  local n = #self.items
  local span = math.max(1, math.floor(n / 2))
  local p = math.floor(n / 4) + 1 + (self.cursor % span)
  self.cursor = self.cursor + 1
  return p
end

-- After a call that took the item at p away: a fresh one in its place.
function Holder:refill(p)
  self.next = self.next + 1
  local ok, item = pcall(self.kind.grow, self, self.next)
  if ok then self.items[p] = item end
end

-- k calls of fn on h; their seconds.
local function run(h, fn, k, what)
  local spent = 0
  for _ = 1, k do
    local p = h:pick()
    local t0 = clock()
    local ok, err = pcall(fn, h, h.items[p], p)
    spent = spent + (clock() - t0)
    if not ok then error(err, 0) end
    if what == "takes" then h:refill(p) end
  end
  return spent
end

local function callsPerRound(h, fn, what, n)
  local most = (what == "takes" or what == "adds") and math.max(2, math.floor(n / (8 * ROUNDS))) or 2000
  local k = 2
  local spent = run(h, fn, k, what)
  while spent < ROUND_SECONDS / 4 and k < most do
    k = math.min(most, k * 4)
    spent = run(h, fn, k, what)
  end
  return k
end

-- The size of a kind's holders: the probe's items doubled while the build
-- takes less than the budget.
-- Answers the size and what the probe's first n items took: a holder
-- there is one of is timed from n to 4n on items it never had, and its
-- first n are compared from the probe's, which had none either.
local function sizeOf(kind)
  if kind.n then return kind.n end
  local probe = newHolder(kind, 0)
  local n = NMIN
  local took = {}
  local spent = 0
  while true do
    spent = spent + probe:growTo(n)
    took[n] = spent
    if spent >= BUDGET or n >= (kind.most or 65536) then break end
    n = n * 2
    pause()
  end
  if spent >= BUDGET * 1.5 and n > NMIN then n = n / 2 end
  if kind.drop then kind.drop(probe) end
  if kind.least and n < kind.least then return kind.least end
  return n, took[n]
end

-- The machine's pace: a fixed piece of work no state touches. A holder
-- there is one of is timed at n and at 4n minutes apart, and a machine
-- other work slowed in between would read as growth; its cost at 4n is
-- taken down by how much slower the pace ran then (never up).
local function pace()
  local t0 = clock()
  local x = 0
  for i = 1, 20000 do x = x + math.sqrt(i) end
  return clock() - t0, x
end

-- The least of the rounds, of the calls and of the pace after each: other
-- work on the machine only ever adds to a round, and the cost at n is
-- measured once, so a slow spell then would hide growth and one at 4n
-- would make it up.
local function timedWithPace(h, fn, k, what, rounds)
  local least, leastPace = math.huge, math.huge
  for _ = 1, rounds do
    least = math.min(least, run(h, fn, k, what) / k)
    leastPace = math.min(leastPace, (pace()))
  end
  return least, leastPace
end

-- --- the turn after a call ---------------------------------------------------------------

-- Some calls leave work for the loop: a move started is walked by every
-- move tick after it, an object in view is seen by its neighbours' ticks.
-- A call is timed with the first move tick after it (the test's package
-- times each tick: _ScaleTicks() answers how many ran, _ScaleTicks(k) what
-- tick k took), against the first tick after no call on the same holder.
-- The ticks walk every object of every scene, so an idle tick costs what
-- the scenes hold; what one call leaves must cost the same at n and 4n.
-- The least of the rounds counts (a tick's noise only ever adds); the
-- floor is a tick's noise, TICK_FLOOR_US.
local TICK_ROUNDS = LONG and 5 or 3
local TICK_FLOOR_US = 500

-- Calls that change what a scene holds or how its objects move: their
-- ticks are timed in the short form (every call of the kind in the long).
local CHANGES = {"^_Set", "^_Start", "^_Stop", "^_Change", "^_Update", "^_ObjEnter", "^_ObjLeave", "^_Release",
                 "^_Create"}

local function changes(f)
  if LONG or f[3] == "adds" or f[3] == "takes" then return true end
  for _, pattern in ipairs(CHANGES) do
    if f[1]:find(pattern) then return true end
  end
  return false
end

-- One call of f (none for idle), then the first move tick after it: the
-- call's seconds and the tick's (nil when no tick came).
local function tickTurn(h, f)
  local m0 = _ScaleTicks()
  local spent, p = 0, nil
  if f then
    p = h:pick()
    local t0 = clock()
    local ok, err = pcall(f[2], h, h.items[p], p)
    spent = clock() - t0
    if not ok then error(err, 0) end
  end
  for _ = 1, 20 do
    pause()
    if _ScaleTicks() > m0 then break end
  end
  local tick = _ScaleTicks(m0 + 1)
  if f and f[3] == "takes" then h:refill(p) end
  return spent, tick
end

local function timeTicks(timed, label, n, a, b)
  local calls = {}
  for _, f in ipairs(timed) do
    if f[3] ~= "walk" and f[4] ~= "item" and changes(f) then calls[#calls + 1] = f end
  end
  -- The least idle tick of each holder's rounds, and the least of each
  -- call with its tick.
  local idle = {[a] = math.huge, [b] = math.huge}
  local costs = {}
  local function measure(list, rounds)
    for r = 1, rounds do
      for _, h in ipairs(r % 2 == 1 and {a, b} or {b, a}) do
        local _, tick = tickTurn(h, nil)
        if tick then idle[h] = math.min(idle[h], tick) end
        for _, f in ipairs(list) do
          local spent, ticked = tickTurn(h, f)
          costs[f] = costs[f] or {[a] = math.huge, [b] = math.huge}
          if ticked then costs[f][h] = math.min(costs[f][h], spent + ticked) end
        end
      end
    end
  end
  measure(calls, TICK_ROUNDS)
  if idle[a] == math.huge or idle[b] == math.huge then return end
  -- The idle ticks walk the objects of both holders' scenes (and the
  -- others'): compared per object, they hold the walk to its size.
  local over, ratio = verdict(label, "an idle move tick", n, idle[a] / (5 * n), idle[b] / (5 * n), "item")
  if over then fail(label, "an idle move tick", n, idle[a] / (5 * n), idle[b] / (5 * n), ratio, "item") end
  local floor = FLOOR_US
  FLOOR_US = TICK_FLOOR_US
  local function judge(f, again)
    local costA, costB = math.max(0, costs[f][a] - idle[a]), math.max(0, costs[f][b] - idle[b])
    local name = f[1] .. " with the ticks after"
    local isOver, r = verdict(label, name .. (again and " (again)" or ""), n, costA, costB, "call")
    if isOver and again then fail(label, name, n, costA, costB, r, "call") end
    return isOver
  end
  local again = {}
  for _, f in ipairs(calls) do
    if costs[f] and costs[f][a] < math.huge and costs[f][b] < math.huge and judge(f, false) then
      again[#again + 1] = f
    end
  end
  if #again > 0 then
    -- More rounds: the least of all of them counts.
    measure(again, TICK_ROUNDS + 2)
    for _, f in ipairs(again) do judge(f, true) end
  end
  FLOOR_US = floor
end

-- A change of a store leaves its fold: the journal's records are folded
-- into the database file by the store's own thread once they reach a
-- share of its text. A change is timed with its fold: changes one after
-- another until the journal asks for a fold, then the wait for the fold,
-- over how many changes there were. A form that adds or takes away is
-- timed with the one that takes it away or adds it back (the store keeps
-- its size while the journal grows to its fold): their cost is per change.
local FOLD_ROUNDS = LONG and 3 or 1
-- The changes of a fold's turn carry a note of this many bytes, so the
-- journal asks for a fold after a few hundred of them (its threshold is at
-- least a MiB), and a turn that meets no fold ends after FOLD_SECONDS.
local FOLD_NOTE = string.rep("n", 2048)
local FOLD_SECONDS = LONG and 20 or 4
local FOLD_DOCUMENTS = 1024

local function foldTurn(h, f)
  _ScaleFolds(h.db, 60000)
  local done0 = _ScaleFolds(h.db)
  local count, extra = 0, 0
  local t0 = clock()
  h.note = FOLD_NOTE
  -- The changes go round a few documents of the middle: the long notes
  -- they leave behind stay far below the store's bound on its text, which
  -- notes on half of 4n documents would pass (the change then answers
  -- false).
  local first = math.floor(#h.items / 4) + 1
  local span = math.max(1, math.min(FOLD_DOCUMENTS, math.floor(#h.items / 2)))
  while clock() - t0 < FOLD_SECONDS do
    local p = first + count % span
    f[2](h, h.items[p], p)
    count = count + 1
    if f[3] == "takes" then
      h:refill(p)
      count = count + 1
    elseif f[3] == "adds" then
      -- The document added is taken away again.
      local e0 = clock()
      f.undo(h)
      extra = extra + (clock() - e0)
    end
    local done, pending, threshold = _ScaleFolds(h.db)
    if done > done0 or pending >= threshold then break end
  end
  h.note = nil
  _ScaleFolds(h.db, 60000)
  return (clock() - t0 - extra) / count, count
end

local function timeFolds(timed, label, n, a, b)
  for _, f in ipairs(timed) do
    if f.folds and (LONG or f.folds == "short") then
      for attempt = 1, 2 do
        local la, lb = {}, {}
        for r = 1, FOLD_ROUNDS * attempt do
          for _, h in ipairs(r % 2 == 1 and {a, b} or {b, a}) do
            local list = h == a and la or lb
            list[#list + 1] = foldTurn(h, f)
            pause()
          end
        end
        local costA, costB = math.min(unpack(la)), math.min(unpack(lb))
        local over, ratio = verdict(label, f[1] .. " with its fold" .. (attempt > 1 and " (again)" or ""), n, costA,
                                    costB, "change")
        if not over then break end
        if attempt == 2 then fail(label, f[1] .. " with its fold", n, costA, costB, ratio, "change") end
      end
    end
  end
end

-- The timed functions of a kind: {name, fn(h, item, p), what, per}. "walk"
-- costs, and those marked "item", are compared per item of the holder.
local function timeKind(kind)
  local label = "state " .. kind.name
  -- The short form leaves out the forms whose growth is known: they are
  -- reported, never failed, and a known form's rounds at 4n cost seconds.
  local calls = {}
  for _, f in ipairs(kind.calls) do
    local known = KNOWN[label .. ": " .. f[1]]
    if known and not LONG and not RUN_KNOWN then
      report(string.format("known, not timed in the short form: %s: %s (%s)", label, f[1], known))
    else
      calls[#calls + 1] = f
    end
  end
  do
    local n, probeTook = sizeOf(kind)
    pause()
    local a, b
    if kind.single then
      -- One holder: timed at n, grown to 4n, timed again.
      a = newHolder(kind, n)
      local ta = a:growTo(n)
      ta = probeTook or ta
      -- A holder another thread drains (a log) is timed once it has.
      for _ = 1, kind.settle or 0 do pause() end
      local costs, paces = {}, {}
      for _, f in ipairs(calls) do
        local k = callsPerRound(a, f[2], f[3], n)
        costs[f[1]], paces[f[1]] = timedWithPace(a, f[2], k, f[3], ROUNDS)
        pause()
      end
      local tb = a:growTo(4 * n)
      for _ = 1, kind.settle or 0 do pause() end
      local over, ratio = verdict(label, "building", n, ta / n, tb / (3 * n), "item")
      if over then fail(label, "building", n, ta / n, tb / (3 * n), ratio, "item") end
      for _, f in ipairs(calls) do
        local k = callsPerRound(a, f[2], f[3], n)
        -- The cost at n cannot be measured again: the one at 4n is, once,
        -- before it counts.
        for attempt = 1, 2 do
          local costA, costB, paceB = costs[f[1]], timedWithPace(a, f[2], k, f[3], ROUNDS * attempt)
          local paced = ""
          if paceB > paces[f[1]] then
            costB = costB * paces[f[1]] / paceB
            paced = string.format(" (pace %.2fx)", paceB / paces[f[1]])
          end
          local perItem = f[3] == "walk" or f[4] == "item"
          if perItem then costA, costB = costA / n, costB / (4 * n) end
          local per = perItem and "item" or "call"
          local overF, ratioF = verdict(label, f[1] .. (attempt > 1 and " (again)" or "") .. paced, n, costA, costB, per)
          if not overF then break end
          if attempt == 2 then fail(label, f[1], n, costA, costB, ratioF, per) end
        end
        pause()
      end
      if kind.drop then kind.drop(a) end
      return
    end
    -- A build is one measure, not the least of rounds: the machine's other
    -- work (on a loaded runner, tests that start together and share the
    -- memory bus) lands on one build or the other, so it is taken three
    -- times before it counts; growth faster than the state is there every
    -- time.
    local BUILDS = 3
    for attempt = 1, BUILDS do
      a, b = newHolder(kind, n), newHolder(kind, 4 * n)
      local ta = a:growTo(n)
      pause()
      local tb = b:growTo(4 * n)
      pause()
      if kind.madeWhole then break end
      local over, ratio = verdict(label, "building", n, ta / n, tb / (4 * n), "item")
      if not over then break end
      if attempt == BUILDS then fail(label, "building", n, ta / n, tb / (4 * n), ratio, "item") end
      if kind.drop then kind.drop(a); kind.drop(b) end
    end
    for _, f in ipairs(calls) do
      local k = callsPerRound(a, f[2], f[3], n)
      for attempt = 1, 2 do
        local la, lb = {}, {}
        for r = 1, ROUNDS * attempt do
          for _, h in ipairs(r % 2 == 1 and {a, b} or {b, a}) do
            local list = h == a and la or lb
            list[#list + 1] = run(h, f[2], k, f[3]) / k
          end
        end
        local costA, costB = math.min(unpack(la)), math.min(unpack(lb))
        local perItem = f[3] == "walk" or f[4] == "item"
        if perItem then costA, costB = costA / n, costB / (4 * n) end
        local per = perItem and "item" or "call"
        local overF, ratioF = verdict(label, f[1] .. (attempt > 1 and " (again)" or ""), n, costA, costB, per)
        if not overF then break end
        if attempt == 2 then fail(label, f[1], n, costA, costB, ratioF, per) end
      end
      pause()
    end
    if kind.ticks then timeTicks(calls, label, n, a, b) end
    if kind.folds then timeFolds(calls, label, n, a, b) end
    if kind.drop then kind.drop(a); kind.drop(b) end
  end
end

-- --- the kinds of state -------------------------------------------------------------------

local serial = 0
local function unique(prefix)
  serial = serial + 1
  return prefix .. serial
end

-- A map of `cells` cells about square, empty but for its edges.
local function newMap(cells)
  local cols = math.max(8, math.floor(math.sqrt(cells)))
  return _NewMap(unique("scale"), cols, math.max(8, math.floor(cells / cols))), cols
end

local msg = {n = 1, text = "a message", textLen = 0}

local kinds = {}

-- Objects in use: the pool, one of it.
kinds[#kinds + 1] = {
  -- A pool past 500,000 objects is where a growth copying the whole list
  -- shows; 4n stay within the million ids there are.
  name = "objects in use", single = true, n = 131072,
  make = function(h) return nil end,
  grow = function(h, i)
    local id = _CreateObj(2, -1)
    assert(id >= 0, "no object id left")
    return id
  end,
  drop = function(h) for _, id in ipairs(h.items) do _ReleaseObj(id) end h.items = {} end,
  calls = {
    {"_CreateObj", function(h) h.items[#h.items + 1] = _CreateObj(2, -1) end, "adds"},
    {"_ReleaseObj", function(h, id) _ReleaseObj(id) end, "takes"},
    {"_GetObjType", function(h, id) return _GetObjType(id) end},
    {"_GetFD", function(h, id) return _GetFD(id) end},
    {"_GetIP", function(h, id) return _GetIP(id) end},
    {"_CleanFD", function(h, id) return _CleanFD(id) end},
    {"_SetObjReady", function(h, id) return _SetObjReady(id) end},
    {"_UpdateCharCacheAttr", function(h, id) return _UpdateCharCacheAttr(id, 3, 5) end},
    {"_GetMonsterObserverNum", function(h, id) return _GetMonsterObserverNum(id) end},
  },
}

-- Item i's place in 0 .. range - 1, spread evenly over it (a
-- multiplicative hash, exact in a double for the sizes here).
local function spread(i, multiplier, range)
  return math.floor((i * multiplier) % 4294967296 / 4294967296 * range)
end

-- Objects in a scene, on a map of 16 cells an object: a scan or a zone
-- meets as many objects at 4n as at n (a few), and the maps stay small
-- enough that a scan at 4n does not time the memory caches instead.
local CELLS = 64
kinds[#kinds + 1] = {
  name = "objects in a scene", most = LONG and 131072 or 16384, ticks = true,
  -- A scan walks the objects of the zones around it, each a read of memory
  -- of its own: with fewer objects than this the n of them stay in the
  -- caches and the 4n do not, which times the caches, not the scan.
  least = 16384,
  make = function(h)
    local map, cols = newMap(CELLS * math.max(h.size, NMIN))
    h.width, h.height = cols * 48, math.floor(CELLS * math.max(h.size, NMIN) / cols) * 32
    h.scene = _AddScene(map, 0, 0)
    return h.scene
  end,
  grow = function(h, i)
    local id = _CreateObj(2, -1)
    assert(id >= 0, "no object id left")
    _ObjEnterScene(id, h.scene, spread(i, 2654435761, h.width - 48) + 24, spread(i, 2246822519, h.height - 32) + 16)
    return id
  end,
  drop = function(h) for _, id in ipairs(h.items) do _ReleaseObj(id) end h.items = {} end,
  calls = {
    {"_ObjEnterScene", function(h)
      local id = _CreateObj(2, -1)
      _ObjEnterScene(id, h.scene, spread(id, 3266489917, h.width - 48) + 24, spread(id, 668265263, h.height - 32) + 16)
      h.items[#h.items + 1] = id
    end, "adds"},
    {"_ObjLeaveScene", function(h, id) _ObjLeaveScene(id) _ReleaseObj(id) end, "takes"},
    {"_ReleaseObj", function(h, id) _ReleaseObj(id) end, "takes"},
    {"_GetPosition", function(h, id) return _GetPosition(id) end},
    {"_IsInJumpArea", function(h, id) return _IsInJumpArea(id) end},
    {"_IsInSafeArea", function(h, id) return _IsInSafeArea(id) end},
    {"_IsInBuffArea", function(h, id) return _IsInBuffArea(id) end},
    {"_IsPosCanRun", function(h, id) return _IsPosCanRun(h.scene, 100, 100) end},
    {"_IsPosWalkable", function(h, id) local x, y = _GetPosition(id) return _IsPosWalkable(id, x + 1, y, 1) end},
    {"_IsObjInSameZone", function(h, id) return _IsObjInSameZone(id, h.items[1]) end},
    {"_SetMoveSpeed", function(h, id) return _SetMoveSpeed(id, 100) end},
    {"_SetForbidMove", function(h, id) _SetForbidMove(id) _SetFreeMove(id) end},
    {"_SetFreeMove", function(h, id) return _SetFreeMove(id) end},
    {"_SetMoveBreak", function(h, id) _SetMoveBreak(id) _SetFreeMove(id) end},
    {"_StartMove", function(h, id) local x, y = _GetPosition(id) return _StartMove(id, x + 20, y, 0) end},
    {"_StopMove", function(h, id) return _StopMove(id) end},
    {"_IsMoving", function(h, id) return _IsMoving(id) end},
    {"_ChangePosition", function(h, id) local x, y = _GetPosition(id) return _ChangePosition(id, x, y) end},
    {"_GetDistance", function(h, id) return _GetDistance(id, h.items[#h.items]) end},
    {"_ScanHuman", function(h, id) local x, y = _GetPosition(id) return _ScanHuman(id, x, y, 200, 20) end},
    {"_ScanMonster", function(h, id) local x, y = _GetPosition(id) return _ScanMonster(id, x, y, 200) end},
    {"_ScanCircleObjs", function(h, id) local x, y = _GetPosition(id) return _ScanCircleObjs(id, x, y, 200) end},
    {"_ScanItem", function(h, id) local x, y = _GetPosition(id) return _ScanItem(id, x, y, 200) end},
    {"_ScanRectObjs", function(h, id)
      local x, y = _GetPosition(id)
      return _ScanRectObjs(id, x, y, x + 100, y, 200, 100)
    end},
    {"_ScanFanObjs", function(h, id)
      local x, y = _GetPosition(id)
      return _ScanFanObjs(id, x, y, x + 100, y, 200, 90)
    end},
    {"_UpdateCharCacheAttr", function(h, id) _UpdateCharCacheAttr(id, 7, 1) _UpdateCharCacheAttr(id, 7, 0) end},
    {"_ZoneBroadcast", function(h, id) return _ZoneBroadcast(650, id, msg) end},
    {"_GetHeightAndWidth", function(h) return _GetHeightAndWidth(h.scene) end},
    -- Every player of the scene is a receiver: a walk of its list.
    {"_SceneBroadcast", function(h) return _SceneBroadcast(650, h.scene, msg) end, "walk"},
  },
}

-- Documents in a store: one collection of n, found, changed and taken
-- away by their ids, and walked by a field no index covers.
kinds[#kinds + 1] = {
  name = "documents in a store", most = LONG and 65536 or 8192, folds = true,
  -- An insert's cost is mostly its own below this; what grows with the
  -- store (a store written whole) shows past it.
  least = 1024,
  make = function(h)
    local db = _CreateDB()
    h.dbName = unique("scale")
    assert(_ConnectDB(db, "localhost", h.dbName, "", ""))
    h.db = db
    return db
  end,
  grow = function(h, i)
    local id = "k" .. i
    assert(_InsertDB(h.db, "bag", {_id = id, slot = i, level = i % 50, name = "item " .. i}))
    return id
  end,
  drop = function(h) _DestroyDB(h.db) end,
  covers = {"_DestroyDB", "_NextCursor", "_FreeCursor"},
  calls = {
    {"_EnsureIndexDB", function(h) return _EnsureIndexDB(h.db) end},
    {"_DropIndexDB", function(h) return _DropIndexDB(h.db) end},
    {"_CreateDB", function(h) _DestroyDB(_CreateDB()) end},
    -- A query on a field no index covers reads every document.
    {"_FindDB by a field many share", function(h)
      local cursor = _FindDB(h.db, "bag", {level = 7})
      _FreeCursor(cursor)
    end, "walk"},
    {"_CountCursor", function(h)
      local cursor = _FindDB(h.db, "bag", {level = 7})
      local count = _CountCursor(cursor)
      _FreeCursor(cursor)
      return count
    end, "walk"},
    -- The store read again from its file and journal: one server holds a
    -- database at a time, so the holder's own handle lets it go first.
    {"_ConnectDB", function(h)
      _DestroyDB(h.db)
      h.db = _CreateDB()
      assert(_ConnectDB(h.db, "localhost", h.dbName, "", ""))
    end, "walk"},
  },
}

-- The store's functions in every form a game calls them, from their
-- parameters ("?" marks one that may be left out): a query naming the
-- document's _id, one of its fields, or nothing (every document); a
-- document naming its _id or not (the store then makes one); each optional
-- argument left out and given. The first form of each is its usual one,
-- named by the function alone.
local STORE_SIGNATURES = {
  {"_InsertDB", {"db", "collection", "document"}},
  {"_FindDB", {"db", "collection", "query", "fields?", "skip?", "limit?", "sort?", "batchSize?"}},
  {"_UpdateDB", {"db", "collection", "query", "document", "upsert?", "multi?"}},
  {"_DeleteDB", {"db", "collection", "query", "justOne?"}},
  {"_CountDB", {"db", "collection", "query"}},
}
-- What an optional argument is given: a flag set, the fields a result
-- keeps, and the values the store reads and leaves without effect.
local STORE_OPTIONAL = {upsert = 1, multi = 1, justOne = 1, fields = {slot = 1, name = 1}, skip = 0, limit = 0,
                        sort = "", batchSize = 0}
local QUERY_SHAPES = {"by _id", "by a field", "all"}
local DOCUMENT_SHAPES = {"with _id", "without _id"}

local function slotOf(id)
  return tonumber(id:match("^k(%d+)$")) or -1
end

local function queryOf(shape, id)
  if shape == "by _id" then return {_id = id} end
  if shape == "by a field" then return {slot = slotOf(id)} end
  return {}
end

-- One form as a timed call: {label, fn(h, id), what, per}. A query by a
-- field reads the documents up to the one it names (every one, for what
-- must find all: a find, or a change of many), so its cost is compared
-- per document; a document without _id takes another id, so the one the
-- holder named is gone (a fresh one is added back, untimed); a query of
-- every document is the usual form of a count alone.
local function storeForm(name, params, queryShape, documentShape, given)
  local words, optional = {}, {}
  if queryShape then words[#words + 1] = queryShape end
  if documentShape then words[#words + 1] = documentShape end
  for _, p in ipairs(params) do
    local optionalName = p:match("^(.-)%?$")
    if optionalName and given then
      optional[#optional + 1] = STORE_OPTIONAL[optionalName]
      words[#words + 1] = optionalName
    end
  end
  local what, per
  if name == "_InsertDB" then
    what = "adds"
  elseif name == "_DeleteDB" or documentShape == "without _id" then
    what = "takes"
  end
  if queryShape == "by a field" or (queryShape == "all" and name ~= "_CountDB") then
    per = "item"
    if not what then what = "walk" end
  end
  local fn
  if name == "_InsertDB" then
    fn = function(h)
      local doc = {slot = -1, name = "more", note = h.note}
      if documentShape == "with _id" then doc._id = unique("x") end
      h.lastId = doc._id
      assert(_InsertDB(h.db, "bag", doc))
    end
  elseif name == "_FindDB" then
    fn = function(h, id)
      local cursor = _FindDB(h.db, "bag", queryOf(queryShape, id), unpack(optional))
      local doc = {}
      _NextCursor(cursor, doc)
      _FreeCursor(cursor)
    end
  elseif name == "_UpdateDB" then
    fn = function(h, id)
      local doc = {slot = slotOf(id), name = "used", note = h.note}
      if documentShape == "with _id" then doc._id = id end
      assert(_UpdateDB(h.db, "bag", queryOf(queryShape, id), doc, unpack(optional)))
    end
  elseif name == "_DeleteDB" then
    fn = function(h, id) assert(_DeleteDB(h.db, "bag", queryOf(queryShape, id), unpack(optional))) end
  else
    fn = function(h, id) return _CountDB(h.db, "bag", queryOf(queryShape, id)) end
  end
  return {table.concat({name, table.concat(words, ", ")}, " "), fn, what, per}
end

local function storeForms()
  local forms = {}
  for _, signature in ipairs(STORE_SIGNATURES) do
    local name, params = signature[1], signature[2]
    local hasQuery, hasDocument, hasOptional = false, false, false
    for _, p in ipairs(params) do
      hasQuery = hasQuery or p == "query"
      hasDocument = hasDocument or p == "document"
      hasOptional = hasOptional or p:find("%?$") ~= nil
    end
    local queries = hasQuery and QUERY_SHAPES or {false}
    -- Only a count takes a query of every document in a game's use: the
    -- others would empty the collection or change all of it.
    if name ~= "_CountDB" and name ~= "_FindDB" then queries = hasQuery and {"by _id", "by a field"} or {false} end
    local first = true
    for _, queryShape in ipairs(name == "_CountDB" and {"all", "by _id", "by a field"} or queries) do
      for _, documentShape in ipairs(hasDocument and DOCUMENT_SHAPES or {false}) do
        for _, given in ipairs(hasOptional and {false, true} or {false}) do
          local form = storeForm(name, params, queryShape or nil, documentShape or nil, given)
          if first then
            form[1] = name
            -- Each change's usual form is timed with its fold too (an
            -- update in the short form).
            if name == "_UpdateDB" then form.folds = "short" end
            if name == "_DeleteDB" then form.folds = true end
            if name == "_InsertDB" then
              form.folds = true
              form.undo = function(h) assert(_DeleteDB(h.db, "bag", {_id = h.lastId})) end
            end
          end
          first = false
          forms[#forms + 1] = form
        end
      end
    end
  end
  -- A game's sequences the forms above meet one at a time: a mail inserted
  -- and another marked read, a document replaced by a new one.
  forms[#forms + 1] = {"_InsertDB without _id after an _UpdateDB", function(h, id)
    assert(_UpdateDB(h.db, "bag", {_id = id}, {_id = id, slot = slotOf(id), name = "read"}))
    assert(_InsertDB(h.db, "bag", {slot = -1, name = "more"}))
  end, "adds"}
  forms[#forms + 1] = {"_InsertDB without _id after a _DeleteDB", function(h, id)
    assert(_DeleteDB(h.db, "bag", {_id = id}))
    assert(_InsertDB(h.db, "bag", {slot = -1, name = "more"}))
  end, "takes"}
  return forms
end

do
  local store = kinds[#kinds]
  local generated = storeForms()
  for i = #generated, 1, -1 do table.insert(store.calls, 1, generated[i]) end
end

-- Cells of a map: set and read one, and the map written and read whole.
kinds[#kinds + 1] = {
  name = "cells of a map", most = LONG and 65536 or 16384,
  make = function(h)
    local map, cols = newMap(math.max(h.size, NMIN) * 16)
    h.map, h.cols = map, cols
    return map
  end,
  -- An item is a row of 16 cells.
  grow = function(h, i)
    local row = (i - 1) % math.max(1, math.floor(h.size * 16 / h.cols))
    for col = 0, math.min(15, h.cols - 1) do _SetMapTile(h.map, col, row, (i + col) % 4) end
    return row
  end,
  calls = {
    {"_SetMapTile", function(h, row) return _SetMapTile(h.map, 3, row, 1) end},
    {"_SetMapPic", function(h, row) return _SetMapPic(h.map, 3, row, 1, 2, 3) end},
    {"_SetMapOcc", function(h, row) return _SetMapOcc(h.map, 3, row, 1, 2, 3) end},
    {"_GetMapTile", function(h) return _GetMapTile(h.map) end},
    {"_SaveMap", function(h) return _SaveMap(h.map, "map_" .. h.size .. ".map") end, "walk"},
    {"_LoadMap", function(h)
      _SaveMap(h.map, "map_" .. h.size .. ".map")
      return _LoadMap("map_" .. h.size .. ".map", 0)
    end, "walk"},
    {"_NewMap", function(h) return newMap(h.size * 16) end, "walk"},
    -- A scene's zones cover its map.
    {"_AddScene", function(h) return _AddScene(h.map, 1, 1) end, "walk"},
  },
}

-- Message templates: a table of them, one of it (ids past the nested
-- records' range, 32,768 of them for the probe and the holder).
local nextTemplate = 32767
kinds[#kinds + 1] = {
  name = "message templates", single = true, most = 4096,
  make = function(h) h.monster = _CreateObj(2, -1) return nil end,
  grow = function(h, i)
    nextTemplate = nextTemplate + 1
    _ProtoTemplateToTree(nextTemplate, {{"n", "INT", 1}, {"text", "CHAR", 32}})
    return nextTemplate
  end,
  -- Sent to an object with no connection: encoded, then dropped for want
  -- of a receiver, so the client's reading does not time them too.
  calls = {
    {"_ProtoTemplateToTree", function(h) _ProtoTemplateToTree(19999, {{"n", "INT", 1}}) end},
    {"_SendMsg", function(h, id) return _SendMsg(id, h.monster, msg) end},
    {"_SendMsgByFD", function(h, id) return _SendMsgByFD(id, -1, msg) end},
    {"_UserBroadcast", function(h, id) return _UserBroadcast(id, {h.monster}, msg) end},
    {"_ReadMsg", function(h, id) return _ReadMsg(id, {text = {}}) end},
  },
}

-- Packets waiting for the client: the send ring, one of it (the client
-- stops reading while it fills).
kinds[#kinds + 1] = {
  name = "packets waiting for the client", single = true, n = LONG and 480 or 240,
  make = function(h) _ScaleClientReads(false) return nil end,
  grow = function(h, i) _SendMsg(650, player, msg) return i end,
  drop = function(h) _ScaleClientReads(true) end,
  calls = {
    {"_SendMsg", function(h) _SendMsg(650, player, msg) end, "adds"},
    {"_WorldBroadcast", function(h) _WorldBroadcast(650, msg) end, "adds"},
    {"_SendHttpRequest", function(h) return _SendHttpRequest("GET /scale") end},
    {"_CurrentTime", function(h) return _CurrentTime() end},
    {"_CurrentOSTime", function(h) return _CurrentOSTime() end},
  },
}

-- Lines written to a log, one of it.
_RegistLuaLogFile(950, "log/scale", "# scale\n", 0)
kinds[#kinds + 1] = {
  name = "lines written to a log", single = true, most = LONG and 65536 or 8192, settle = 10, chunk = 256,
  make = function(h) return nil end,
  grow = function(h, i) _WriteLuaLog(950, "line", i, "of the scale sweep") return i end,
  calls = {
    {"_WriteLuaLog", function(h, i) _WriteLuaLog(950, "line", i) end, "adds"},
    {"_RegistLuaLogFile", function(h) _RegistLuaLogFile(950, "log/scale", "# scale\n", 0) end},
  },
}

-- The length of a text the server converts: an item is a double-byte
-- character and two letters. The server converts at most 3000 bytes, so
-- the 4n text (2048 bytes) is converted whole, not refused.
kinds[#kinds + 1] = {
  name = "length of a text", n = 128,
  -- The text is made whole by make; its items are counted, not built, so
  -- there is no build to time (a few hundred empty steps time the clock).
  madeWhole = true,
  make = function(h) h.text = string.rep("\214\208ab", h.size) return nil end,
  grow = function(h, i) return i end,
  calls = {
    {"_convert", function(h) return _convert(h.text, 1) end, "walk"},
  },
}

-- The functions no kind times, and why.
local NOT_TIMED = {
  _SetServerInfo = "sizes the rings once; a second call makes them anew",
  _SetCrossServerInfo = "keeps one text and one number",
  _SetHashPk = "one entry of a fixed table",
  _SetPkLimit = "one entry of a fixed table",
  _SetObjLogined = "turns an object into a player; timed through the player's messages",
  _convertMap = "converts a client grid file; the map files are timed with _SaveMap and _LoadMap",
  _print = "writes to the console",
}

-- --- messages from the client ---------------------------------------------------------------

-- Asks the client for `count` messages of `kind` to (x, y) and waits for
-- their time on the server.
local function batchOf(kind, count, x, y)
  batch.started, batch.seconds = nil, nil
  _SendMsg(640, player, {kind = kind, count = count, x = x, y = y})
  for _ = 1, 2000 do
    if batch.seconds then return batch.seconds end
    pause()
  end
  error("the client's batch of " .. kind .. " did not come")
end

local function timeMessages()
  local scenes = kinds[2]
  local label = "messages against scenes"
  do
    local n = math.min(sizeOf(scenes), LONG and 32768 or 8192)
    local a, b = newHolder(scenes, n), newHolder(scenes, 4 * n)
    a:growTo(n)
    pause()
    b:growTo(4 * n)
    _UpdateCharCacheAttr(player, 0, 1)
    local function into(h)
      _ObjLeaveScene(player)
      _ObjEnterScene(player, h.scene, math.floor(h.width / 2), math.floor(h.height / 2))
      return math.floor(h.width / 2), math.floor(h.height / 2)
    end
    local count = LONG and 400 or 200
    for _, kind in ipairs({101, 105, 700}) do
      local name = ({[101] = "move (101)", [105] = "stop (105)", [700] = "a message for the script (700)"})[kind]
      for attempt = 1, 2 do
        local la, lb = {}, {}
        for r = 1, ROUNDS * attempt do
          for _, h in ipairs(r % 2 == 1 and {a, b} or {b, a}) do
            local x, y = into(h)
            local list = h == a and la or lb
            list[#list + 1] = batchOf(kind, count, x + 30, y) / count
          end
        end
        local costA, costB = median(la), median(lb)
        local over, ratio = verdict(label, name .. (attempt > 1 and " (again)" or ""), n, costA, costB, "message")
        if not over then break end
        if attempt == 2 then fail(label, name, n, costA, costB, ratio, "message") end
      end
    end
    _ObjLeaveScene(player)
    scenes.drop(a)
    scenes.drop(b)
  end
end

-- --- the run --------------------------------------------------------------------------------

-- The tasks, each a coroutine TimerDispatch resumes until it ends: Lua
-- cannot yield through a protected call, so a task that fails ends with
-- its error and the next one starts.
local tasks = {}

local function finish()
  report(string.format("%d timings", timedCount))
  for _, failure in ipairs(failures) do report("grows with the state: " .. failure) end
  report(#failures == 0 and "STATE SCALE OK" or "STATE SCALE FAILED")
end

local function plan()
  -- The registered functions, each named by a kind or said why not.
  local named = {}
  for _, kind in ipairs(kinds) do
    for _, f in ipairs(kind.calls) do named[f[1]:match("^(%S+)")] = true end
    for _, name in ipairs(kind.covers or {}) do named[name] = true end
  end
  local extra = {_ScaleClock = true, _ScaleClientReads = true, _ScaleTicks = true, _ScaleFolds = true}
  local registered = 0
  for name, v in pairs(_G) do
    if type(v) == "function" and name:sub(1, 1) == "_" and not extra[name] and debug.getinfo(v, "S").what == "C" then
      registered = registered + 1
      if not named[name] and not NOT_TIMED[name] then
        failures[#failures + 1] = name .. ": registered, but no state times it and none says why"
      end
    end
  end
  report(string.format("%d registered functions", registered))
  tasks[#tasks + 1] = {"the client", function() while not player do pause() end end}
  for _, kind in ipairs(kinds) do
    if not ONLY or kind.name:find(ONLY, 1, true) then
      tasks[#tasks + 1] = {"state " .. kind.name, function() timeKind(kind) end}
    end
  end
  if not ONLY or ("messages"):find(ONLY, 1, true) then
    tasks[#tasks + 1] = {"messages against scenes", timeMessages}
  end
end

plan()
local current, co = 0, nil
function TimerDispatch(now)
  if current > #tasks then return end
  if not co or coroutine.status(co) == "dead" then
    current = current + 1
    if current > #tasks then return finish() end
    co = coroutine.create(tasks[current][2])
  end
  local ok, err = coroutine.resume(co)
  if not ok then
    failures[#failures + 1] = tasks[current][1] .. ": " .. tostring(err)
    report(tasks[current][1] .. ": " .. tostring(err))
  end
end
