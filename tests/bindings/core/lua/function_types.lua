-- The type name a script gives its QXFunction only chooses among the classes
-- the argument really is: the value arrives as that class when it is the
-- argument's class or one of its bases, otherwise as the argument's own
-- class. Each case records what arrived and uses it the way a script would.

local scheduler = QXScheduler:instance()
local dispatcher = QXEventDispatcher:createObj()

-- A record is used through its own members only: a matrix call on it would
-- write past the record.
local function eventUse(e)
  assert(e.identity == nil, "a matrix member on " .. tolua.type(e))
  return e:getType()
end

local cases = {
  -- {script type, dispatch, expected class, check}
  {name = "unrelated class", as = "QXMatrix3D", fire = function() test.dispatch(dispatcher, QXEvent.COMPLETE) end,
   class = "QXEvent", code = QXEvent.COMPLETE},
  {name = "base class", as = "QXEvent", fire = function() test.dispatch(dispatcher, QXKeyboardEvent.KEY_DOWN, 5) end,
   class = "QXEvent", code = QXKeyboardEvent.KEY_DOWN},
  {name = "derived class on a plain record", as = "QXMouseEvent",
   fire = function() test.dispatch(dispatcher, QXEvent.CHANGE) end, class = "QXEvent", code = QXEvent.CHANGE},
  {name = "sibling class", as = "QXMouseEvent", fire = function() test.dispatch(dispatcher, QXKeyboardEvent.KEY_UP, 7) end,
   class = "QXKeyboardEvent", code = QXKeyboardEvent.KEY_UP,
   check = function(e) assert(e:getKeyCode() == 7) end},
  {name = "own class", as = "QXMouseEvent", fire = function() test.dispatchMouse(dispatcher, QXMouseEvent.CLICK, 3, 4) end,
   class = "QXMouseEvent", code = QXMouseEvent.CLICK,
   check = function(e) assert(test.pointXY(e:getLocalPos()) == 3) end},
  {name = "unknown name", as = "NoSuchClass", fire = function() test.dispatch(dispatcher, QXEvent.OPEN) end,
   class = "QXEvent", code = QXEvent.OPEN},
}

for _, case in ipairs(cases) do
  local arrived, kept
  local listener = QXFunction(function(e)
    arrived = tolua.type(e)
    assert(eventUse(e) == case.code, case.name .. ": the record's own code")
    if case.check then case.check(e) end
    kept = e
  end, case.as)
  dispatcher:addEventListener(case.code, listener)
  test.advance(16)
  case.fire()
  assert(arrived == case.class, case.name .. ": arrived as " .. tostring(arrived) .. ", expected " .. case.class)
  -- Whatever name the script chose, the record is forgotten once its
  -- dispatch returned: it lived on the dispatcher's caller's stack.
  local ok, message = pcall(kept.getType, kept)
  assert(not ok and message == "invalid 'self' in function 'getType'", case.name .. ": kept record " .. tostring(message))
  dispatcher:removeEventListener(case.code, listener)
  test.advance(16)
end
dispatcher:delete()

-- The script's own execute hands on the value it was given as what it is.
local point = QXPoint(1, 2)
local tween = QXTween()
local executes = {
  {name = "mismatched value", as = "QXMatrix3D", value = point, class = "QXPoint"},
  {name = "matching value", as = "QXPoint", value = point, class = "QXPoint"},
  {name = "engine object as an unrelated class", as = "QXMatrix3D", value = tween, class = "QXTween"},
  {name = "engine object as its base", as = "QXObject", value = tween, class = "QXTween"},
  {name = "nil", as = "QXMatrix3D", value = nil, class = "nil"},
}
for _, case in ipairs(executes) do
  local arrived, same
  QXFunction(function(v)
    arrived = v == nil and "nil" or tolua.type(v)
    same = rawequal(v, case.value)
    if v ~= nil then assert(v.identity == nil, case.name .. ": foreign members") end
  end, case.as):execute(case.value)
  assert(arrived == case.class, case.name .. ": arrived as " .. tostring(arrived) .. ", expected " .. case.class)
  assert(same, case.name .. ": the value itself arrives")
end
assert(point.x == 1 and point.y == 2 and tolua.type(point) == "QXPoint", "the point is untouched")
assert(tolua.type(tween) == "QXTween", "the script's tween value keeps its class")

-- Engine callbacks: a tween's completion and update, and a delayed call's data.
local target = QXData()
local callbacks = {
  {name = "completion as its base", as = "QXObject", class = "QXTween"},
  {name = "completion as its class", as = "QXTween", class = "QXTween"},
  {name = "completion as an unrelated class", as = "QXMatrix3D", class = "QXTween"},
}
for _, case in ipairs(callbacks) do
  local arrived, same, updated
  local t = QXTween()
  t:start(target, nil, 0.03, QXFunction(function(v)
    arrived = tolua.type(v)
    same = rawequal(v, t)
    assert(v.identity == nil, case.name .. ": foreign members")
  end, case.as), QXFunction(function(v) updated = tolua.type(v) end, case.as), nil)
  for _ = 1, 5 do test.advance(16) end
  assert(arrived == case.class, case.name .. ": arrived as " .. tostring(arrived))
  assert(updated == case.class, case.name .. ": update arrived as " .. tostring(updated))
  assert(same and tolua.type(t) == "QXTween", case.name .. ": the tween itself, still a tween")
end

local delayed = {
  {name = "point data as an unrelated class", as = "QXMatrix3D", data = QXPoint(5, 6), class = "QXPoint"},
  {name = "point data as its class", as = "QXPoint", data = QXPoint(7, 8), class = "QXPoint"},
  {name = "engine object data as an unrelated class", as = "QXPoint", data = QXData(), class = "QXData"},
}
for _, case in ipairs(delayed) do
  local arrived, same
  scheduler:delayCall(QXFunction(function(v)
    arrived = tolua.type(v)
    same = rawequal(v, case.data)
  end, case.as), 0, case.data)
  test.advance(16)
  test.advance(16)
  assert(arrived == case.class, case.name .. ": arrived as " .. tostring(arrived))
  assert(same, case.name .. ": the data itself arrives")
end

-- An event record handed on as a delayed call's data is gone by the time
-- the call fires (it lived on the dispatcher's caller's stack): whatever the
-- handler's type name, it arrives as nil, never as a record read from
-- memory its producer has reused.
local recordDispatcher = QXEventDispatcher:createObj()
for _, as in ipairs({"QXKeyboardEvent", "QXEvent", "QXPoint", ""}) do
  local fired, arrived = false, "unset"
  local listener = QXFunction(function(e)
    scheduler:delayCall(QXFunction(function(v)
      fired = true
      arrived = v
    end, as), 0, e)
  end, "QXKeyboardEvent")
  recordDispatcher:addEventListener(QXKeyboardEvent.KEY_DOWN, listener)
  test.advance(16)
  test.dispatch(recordDispatcher, QXKeyboardEvent.KEY_DOWN, 9)
  recordDispatcher:removeEventListener(QXKeyboardEvent.KEY_DOWN, listener)
  test.advance(16)
  test.advance(16)
  assert(fired and arrived == nil, "a record as '" .. as .. "' data arrived as " .. tostring(arrived))
end
recordDispatcher:delete()

-- Inside a listener, the script's own typed execute of the event it was
-- given leaves that event alone: the value is still the listener's to use
-- once the execute returns, and is forgotten when the dispatch ends.
local outerDispatcher = QXEventDispatcher:createObj()
for _, as in ipairs({"QXEvent", "QXKeyboardEvent"}) do
  local inner, after, kept
  local listener = QXFunction(function(e)
    QXFunction(function(v) inner = v:getType() end, as):execute(e)
    after = e:getType()
    kept = e
  end, "QXEvent")
  outerDispatcher:addEventListener(QXKeyboardEvent.KEY_DOWN, listener)
  test.advance(16)
  test.dispatch(outerDispatcher, QXKeyboardEvent.KEY_DOWN, 4)
  outerDispatcher:removeEventListener(QXKeyboardEvent.KEY_DOWN, listener)
  assert(inner == QXKeyboardEvent.KEY_DOWN, as .. ": the inner function reads the event")
  assert(after == QXKeyboardEvent.KEY_DOWN, as .. ": the listener still reads its event after the execute")
  local ok, message = pcall(kept.getType, kept)
  assert(not ok and message == "invalid 'self' in function 'getType'", as .. ": kept past the dispatch " .. tostring(message))
end
outerDispatcher:delete()
