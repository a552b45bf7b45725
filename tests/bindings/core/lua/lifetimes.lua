-- A script can never make the engine touch what it freed: deletes inside
-- the engine's own calls, collection of what the engine holds, references
-- into values that move or go, and data handed to delayed calls.

local function expectError(expected, f, ...)
  local ok, message = pcall(f, ...)
  assert(not ok and message == expected, "got [[" .. tostring(message) .. "]], expected [[" .. expected .. "]]")
end

local scheduler = QXScheduler:instance()
local function frames(n)
  for _ = 1, n do test.advance(16) end
end

collectgarbage("collect")
local baseAnimatable = test.liveCount("QXAnimatable")
local baseData = test.liveCount("QXData")

-- A tween deleted by its own completion callback, or dropped and collected
-- there: the handle is dead at once, the memory goes after the tick.
for _, how in ipairs({"delete", "collect"}) do
  local target = QXData()
  local tween = QXTween()
  local ran = false
  tween:start(target, nil, 0.02, QXFunction(function()
    ran = true
    if how == "delete" then
      tween:delete()
      assert(tolua.isnull(tween), "dead to the script at once")
    else
      tween = nil
      collectgarbage("collect")
    end
  end))
  frames(4)
  assert(ran, how .. ": the callback ran")
  collectgarbage("collect")
  frames(1)
  assert(test.liveCount("QXAnimatable") == baseAnimatable, how .. ": the tween was freed once the tick returned")
  target:delete()
end

-- A call's data object deleted before the call fires reaches the handler
-- as nil, never as freed memory; a value the collector owns stays alive
-- while the call holds it.
do
  local got = "unset"
  local data = QXData()
  scheduler:delayCall(QXFunction(function(arg) got = arg end, "QXData"), 30, data)
  data:delete()
  frames(3)
  assert(got == nil, "a deleted data object arrives as nil")

  local seen = nil
  scheduler:delayCall(QXFunction(function(arg) seen = arg.x end, "QXPoint"), 30, QXPoint(3, 4))
  collectgarbage("collect")
  collectgarbage("collect")
  frames(3)
  assert(seen == 3, "the collected value stayed alive for the call, got " .. tostring(seen))
end

-- A listener that deletes its own dispatcher: the dispatch goes on over a
-- dead object and the memory goes afterwards.
do
  local dispatcher = QXEventDispatcher:createObj()
  local calls = 0
  dispatcher:addEventListener(QXEvent.COMPLETE, QXFunction(function()
    calls = calls + 1
    dispatcher:delete()
  end))
  dispatcher:addEventListener(QXEvent.COMPLETE, QXFunction(function() calls = calls + 1 end))
  frames(1)
  test.dispatch(dispatcher, QXEvent.COMPLETE)
  assert(tolua.isnull(dispatcher))
  assert(calls == 1, "the dispatch stops after the listener that deleted it, got " .. calls)
  frames(1)
end

-- A value the engine holds by count outlives the script's let-go: retained
-- (as an image retains its texture), deleted by the script, it stays alive
-- until the holder releases it.
do
  local held = QXData:new()
  held:retain()
  local engineView = QXObjectVector()
  engineView:push(held)
  held:delete()
  assert(tolua.isnull(held), "the script's value reads as deleted")
  assert(test.liveCount("QXData") == baseData + 1, "the holder's count keeps it")
  tolua.cast(engineView:get(0), "QXData"):release()
  assert(test.liveCount("QXData") == baseData, "the holder's release frees it")
  engineView:delete()
end

-- A field reference keeps its owner alive.
do
  local m = QXAxisBox().minimum
  collectgarbage("collect")
  collectgarbage("collect")
  m.x = 123
  assert(m.x == 123)
  local v1 = QXBoundBox().v1
  collectgarbage("collect")
  v1.y = 5
  assert(v1.y == 5)
end

-- Points read out of a vector read as deleted once the storage moves.
do
  local path = QXPointVector()
  path:push(1, 2)
  local p = path:get(0)
  assert(p.x == 1)
  for i = 1, 64 do path:push(i, i) end
  expectError("invalid 'self' in accessing variable 'x'", function() p.x = 5 end)
  local q = path:get(0)
  assert(q.x == 1 and q.y == 2, "a point read again is the current one")
  path:clear()
  expectError("invalid 'self' in accessing variable 'x'", function() return q.x end)
  -- Handed over by value, a point that went is refused like nil, not read.
  expectError("error in function 'copyFrom'.\n     argument #2 is 'QXPoint'; '[not deleted]' expected.\n",
              QXPoint().copyFrom, QXPoint(), q)
  -- The vector itself stays alive while a point of it is held.
  local r
  do
    local list = QXPointVector()
    list:push(7, 8)
    r = list:get(0)
  end
  collectgarbage("collect")
  collectgarbage("collect")
  assert(r.x == 7 and r.y == 8)
end

-- tolua.takeownership hands the collector only what the script may free:
-- what a new made, and engine objects a script could delete. Services,
-- statics, shared temporaries, type and event records and references into
-- other values are refused, and stay usable after a full collection.
do
  local box = QXAxisBox()
  box:setValue(1, 2, 3, 4, 5, 6)
  local path = QXPointVector()
  path:push(1, 2)
  local dispatcher = QXEventDispatcher:createObj()
  local eventTaken
  local listener = QXFunction(function(event) eventTaken = tolua.takeownership(event) end, "QXEvent")
  dispatcher:addEventListener(QXEvent.COMPLETE, listener)
  test.advance(16)
  test.dispatch(dispatcher, QXEvent.COMPLETE)
  assert(eventTaken == false, "an event record lives on the engine's side")
  local refused = {
    {"a service", QXScheduler:instance()},
    {"a static", QXVector3.ZERO},
    {"a shared temporary", box:getCenter()},
    {"a field reference", box.minimum},
    {"a point of a vector", path:get(0)},
    {"a type record", QXData():getType()},
  }
  for _, case in ipairs(refused) do
    assert(type(case[2]) == "userdata", case[1])
    assert(tolua.takeownership(case[2]) == false, case[1] .. " is refused")
  end
  local made = {QXVector3:new(1, 2, 3), QXRectangle:new(1, 2, 3, 4), QXFunction:new(function() end), QXData:new()}
  for i, value in ipairs(made) do
    assert(tolua.takeownership(value) == true, "made by new: " .. i)
    assert(tolua.takeownership(value) == false, "owned already: " .. i)
  end
  made = nil
  collectgarbage("collect")
  collectgarbage("collect")
  test.advance(16)
  assert(scheduler:getRunningTime() >= 0 and QXVector3.ZERO.x == 0 and box.minimum.x == 1 and path:get(0).y == 2)
  assert(box:getCenter().x == 2.5)
  dispatcher:delete()
end

-- tolua.takeownership costs the same however much the game holds: it does
-- no collection of its own (a full one per call would sweep the whole heap).
-- With the collector stopped, garbage made before the calls outlives them,
-- for values and engine objects alike.
do
  local live = {}
  for i = 1, 20000 do live[i] = {i} end
  collectgarbage("collect")
  collectgarbage("stop")
  local garbage = setmetatable({}, {__mode = "k"})
  garbage[{}] = true
  for i = 1, 20 do
    assert(tolua.takeownership(QXPoint:new(i, i)) == true)
    assert(tolua.takeownership(QXData:new()) == true)
  end
  local swept = next(garbage) == nil
  collectgarbage("restart")
  assert(not swept, "takeownership collected the heap")
  live = nil
  collectgarbage("collect")
end
