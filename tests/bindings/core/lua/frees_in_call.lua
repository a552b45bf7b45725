-- What a script makes and lets go of inside one call (a delayed call here,
-- as a listener or the main chunk would be) goes at once: a loop that makes
-- and drops values holds a few of them, not all it ever made. What existed
-- before the call, which the engine below it may be reading, still waits for
-- the call's end.

local scheduler = QXScheduler:instance()

-- Runs body inside one engine call into the script; its error comes back
-- here.
local function inOneCall(body)
  local ok, message = false, "the call never ran"
  scheduler:delayCall(QXFunction(function() ok, message = pcall(body) end), 1)
  test.advance(16)
  test.advance(16)
  assert(ok, message)
end

local rounds = 2000
local kinds = {
  {"byte array deleted", function() local b = QXByteArray:new() b:init(4096) b:delete() end},
  {"byte array collected", function() local b = QXByteArray() b:init(4096) end},
  {"point collected", function() local p = QXPoint(1, 2) local q = p:add(p) assert(q.x == 2) end},
  {"list collected", function() local v = QXStringVector() v:push("item") end},
  {"object deleted", function() local d = QXData:new() d:delete() end},
  {"object collected", function() local d = QXData() d.x = 1 end},
}
for _, kind in ipairs(kinds) do
  local name, makeAndDrop = kind[1], kind[2]
  local most, baseData = 0, test.liveCount("QXData")
  local mostData = 0
  inOneCall(function()
    for i = 1, rounds do
      makeAndDrop()
      if i % 25 == 0 then collectgarbage("collect") end
      most = math.max(most, test.pendingFrees())
      mostData = math.max(mostData, test.liveCount("QXData") - baseData)
    end
  end)
  assert(most < rounds / 5, name .. ": " .. most .. " frees waited inside the call")
  assert(mostData < rounds / 5, name .. ": " .. mostData .. " objects lived at once")
  assert(test.pendingFrees() == 0, name .. ": nothing waits once the call has returned")
end

-- Made before the call: the engine below it may be inside them, so they wait.
do
  local bytes = QXByteArray:new()
  bytes:init(16)
  local data = QXData:new()
  local baseData = test.liveCount("QXData")
  inOneCall(function()
    bytes:delete()
    data:delete()
    assert(tolua.isnull(bytes) and tolua.isnull(data), "dead to the script at once")
    assert(test.pendingFrees() == 2, "both wait, got " .. test.pendingFrees())
    assert(test.liveCount("QXData") == baseData, "the object is dead to the count")
  end)
  assert(test.pendingFrees() == 0, "both went once the call returned")
end

-- Made in an outer call and deleted by a listener the engine runs from
-- inside it: the dispatch goes on over the dead dispatcher, whose memory
-- stays until the outer call returns.
inOneCall(function()
  local dispatcher = QXEventDispatcher:createObj()
  local calls = 0
  dispatcher:addEventListener(QXEvent.COMPLETE, QXFunction(function()
    calls = calls + 1
    dispatcher:delete()
  end))
  dispatcher:addEventListener(QXEvent.COMPLETE, QXFunction(function() calls = calls + 1 end))
  test.dispatch(dispatcher, QXEvent.COMPLETE)
  assert(tolua.isnull(dispatcher))
  assert(calls == 1, "the dispatch stops after the listener that deleted it, got " .. calls)
  assert(test.pendingFrees() >= 1, "the dispatcher waits for the outer call")
end)
assert(test.pendingFrees() == 0)
