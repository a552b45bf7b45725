-- Delayed and repeated calls and scheduler membership, driven frame by
-- frame through test.advance (one scheduler tick of the given milliseconds).

local scheduler = QXScheduler:instance()
local function frames(count, ms)
  for _ = 1, count do test.advance(ms) end
end

-- delayCall: once, at the first tick with at least the delay passed.
local fired = {}
local once = QXFunction(function(data) fired[#fired + 1] = data == nil and "nil" or data end)
local call = scheduler:delayCall(once, 500)
assert(call ~= nil and call.refresh ~= nil, "the call is seen as a QXAnimatable")
frames(16, 30)  -- 480 ms
assert(#fired == 0, "not due before 500 ms")
frames(1, 30)   -- 510 ms
assert(#fired == 1 and fired[1] == "nil", "due once, with nil data")
frames(30, 30)
assert(#fired == 1, "a delayed call fires once")

-- repeatCall with a count: that many firings, every interval (16.9 -> 16).
local count = 0
local repeated = QXFunction(function() count = count + 1 end)
scheduler:repeatCall(repeated, 16.9, 3.7)
frames(10, 16)
assert(count == 3, "three firings, got " .. count)

-- repeatCall without a count: until removed; removal keeps the object.
local ticks = 0
local forever = scheduler:repeatCall(QXFunction(function() ticks = ticks + 1 end), 10)
frames(5, 10)
assert(ticks == 5, "every interval, got " .. ticks)
assert(scheduler:hasAnimatable(forever))
scheduler:removeAnimatable(forever)
assert(scheduler:hasAnimatable(forever), "removal is queued")
frames(3, 10)
assert(ticks == 5 or ticks == 6, "no firings after removal")
assert(not scheduler:hasAnimatable(forever))
local stopped = ticks
-- Membership changes are queued to the next tick.
scheduler:addAnimatable(forever)
assert(not scheduler:hasAnimatable(forever), "addition is queued")
frames(1, 10)
assert(scheduler:hasAnimatable(forever))
scheduler:removeAnimatable(forever)
frames(1, 10)
assert(ticks >= stopped)
forever:delete()
-- nil is refused quietly rather than queued.
scheduler:addAnimatable(nil)
frames(1, 10)

-- Data passes through: a light userdata stays one, an object arrives as
-- the handler's type name says.
local got
local data = QXData()
scheduler:delayCall(QXFunction(function(arg) got = arg end, "QXData"), 0, data)
frames(1, 1)
assert(rawequal(got, data), "typed handler receives the object")
scheduler:delayCall(QXFunction(function(arg) got = arg end), 0, data)
frames(1, 1)
assert(type(got) == "userdata" and not rawequal(got, data) and getmetatable(got) == nil, "untyped gets light userdata")
data:delete()

-- Clock accessors and speed.
assert(scheduler:getRunningTime() > 0)
assert(scheduler:getElapsedTime() == 1)
scheduler:setSpeed(0.5)
assert(scheduler:getSpeed() == 0.5)
scheduler:setSpeed(1)

-- A script error inside a handler is reported and does not stop the tick.
local after = false
scheduler:delayCall(QXFunction(function() error("boom") end), 0)
scheduler:delayCall(QXFunction(function() after = true end), 0)
frames(1, 1)
assert(after, "the other call still ran")

-- execute runs the handle directly; a value without a script handle does nothing.
local seen
local direct = QXFunction(function(arg) seen = arg end, "QXScheduler")
direct:execute(scheduler)
assert(rawequal(seen, scheduler))
direct:execute()
assert(seen == nil)
