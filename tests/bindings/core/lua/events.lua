-- Listeners added from Lua: queued to the next tick, called in the fixed
-- order (queued additions first, then registered ones in order).

local CODE = QXEvent.COMPLETE
local dispatcher = QXEventDispatcher:createObj()
local order = {}
local function listener(name)
  return QXFunction(function(event)
    order[#order + 1] = name
    assert(event:getType() == CODE, "the event record arrives typed")
    assert(rawequal(event:getTarget(), dispatcher))
  end, "QXEvent")
end

local a, b, c = listener("a"), listener("b"), listener("c")
dispatcher:addEventListener(CODE, a)
assert(not dispatcher:hasEventListener(CODE), "the addition waits for the next tick")
test.advance(16)
assert(dispatcher:hasEventListener(CODE))
dispatcher:addEventListener(CODE, b)
dispatcher:addEventListener(CODE, c)
test.dispatch(dispatcher, CODE)
assert(table.concat(order, ",") == "b,c,a", "queued first, then registered: " .. table.concat(order, ","))

test.advance(16)
order = {}
test.dispatch(dispatcher, CODE)
assert(table.concat(order, ",") == "a,b,c", "registration order: " .. table.concat(order, ","))

-- Another QXFunction over the same Lua function is the same listener.
local fnB = function() end
local first = QXFunction(fnB)
dispatcher:addEventListener(QXEvent.CHANGE, first)
test.advance(16)
dispatcher:removeEventListener(QXEvent.CHANGE, QXFunction(fnB))
test.advance(16)
assert(not dispatcher:hasEventListener(QXEvent.CHANGE), "removed through an equal handle")

-- removeEventListeners of a type.
dispatcher:removeEventListeners(CODE)
test.advance(16)
order = {}
test.dispatch(dispatcher, CODE)
assert(#order == 0 and not dispatcher:hasEventListener(CODE))

-- A keyboard record passed as its own class.
local key
dispatcher:addEventListener(QXKeyboardEvent.KEY_DOWN, QXFunction(function(event)
  key = {event:getKeyCode(), event:getCharCode(), event:isCtrlKey()}
  event:stopPropagation()
end, "QXKeyboardEvent"))
test.advance(16)
test.dispatch(dispatcher, QXKeyboardEvent.KEY_DOWN, 63)  -- the F5 scan code
assert(key[1] == 63 and key[2] == "a" and key[3] == false)

-- A listener error is printed and the dispatch carries on.
local reached = false
dispatcher:addEventListener(QXEvent.OPEN, QXFunction(function() error("listener failure") end))
dispatcher:addEventListener(QXEvent.OPEN, QXFunction(function() reached = true end))
test.advance(16)
test.dispatch(dispatcher, QXEvent.OPEN)
assert(reached)

dispatcher:removeAllEventListeners()
test.advance(16)
dispatcher:delete()

-- Event records live only for their dispatch: a record kept by the script
-- is cleared afterwards instead of being read from reused memory, and a plain
-- record at the address of an earlier keyboard record is seen as plain.
local keptKey, keptPlain
dispatcher = QXEventDispatcher:createObj()
dispatcher:addEventListener(QXKeyboardEvent.KEY_UP, QXFunction(function(e) keptKey = e end, "QXKeyboardEvent"))
dispatcher:addEventListener(QXEvent.CLOSE, QXFunction(function(e) keptPlain = e end, "QXEvent"))
test.advance(16)
test.dispatch(dispatcher, QXKeyboardEvent.KEY_UP, 1)
test.dispatch(dispatcher, QXEvent.CLOSE)
assert(keptPlain.getKeyCode == nil, "a plain record is never seen as a keyboard record")
local ok, message = pcall(keptKey.getKeyCode, keptKey)
assert(not ok and message == "invalid 'self' in function 'getKeyCode'", tostring(message))
dispatcher:removeAllEventListeners()
test.advance(16)
dispatcher:delete()

-- A mouse record's local position is handed out as a point of the script's
-- own: kept past the dispatch (the record is gone by then, and the next
-- dispatch reuses its memory) it still reads the position of its event.
local kept = {}
dispatcher = QXEventDispatcher:createObj()
dispatcher:addEventListener(QXMouseEvent.CLICK, QXFunction(function(e)
  kept[#kept + 1] = e:getLocalPos()
end, "QXMouseEvent"))
test.advance(16)
test.dispatchMouse(dispatcher, QXMouseEvent.CLICK, 12, 34)
test.dispatchMouse(dispatcher, QXMouseEvent.CLICK, 56, 78)
assert(#kept == 2 and tolua.type(kept[1]) == "QXPoint")
assert(not rawequal(kept[1], kept[2]), "each call hands out its own point")
local x1, y1 = test.pointXY(kept[1])
local x2, y2 = test.pointXY(kept[2])
assert(x1 == 12 and y1 == 34, "first point " .. x1 .. "," .. y1)
assert(x2 == 56 and y2 == 78, "second point " .. x2 .. "," .. y2)
kept = nil
collectgarbage("collect")
dispatcher:removeAllEventListeners()
test.advance(16)
dispatcher:delete()

-- A listener still queued when its event comes that adds itself again to
-- stay registered ("keep listening"), through the same QXFunction or a new
-- one over the same function, runs once in that dispatch; once live, once
-- a dispatch. Each add is capped, so a dispatch that would never end shows
-- how often it called the listener.
for _, fresh in ipairs({false, true}) do
  dispatcher = QXEventDispatcher:createObj()
  local calls, keep, handle = 0, nil, nil
  keep = function()
    calls = calls + 1
    if calls < 100 then
      dispatcher:addEventListener(QXEvent.CHANGE, fresh and QXFunction(keep) or handle)
    end
  end
  handle = QXFunction(keep)
  dispatcher:addEventListener(QXEvent.CHANGE, handle)
  test.dispatch(dispatcher, QXEvent.CHANGE)
  assert(calls == 1, "called " .. calls .. " times in one dispatch")
  test.advance(16)
  calls = 0
  test.dispatch(dispatcher, QXEvent.CHANGE)
  assert(calls == 1, "called " .. calls .. " times once live")
  dispatcher:removeAllEventListeners()
  test.advance(16)
  dispatcher:delete()
end
