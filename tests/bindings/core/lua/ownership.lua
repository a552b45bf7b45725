-- Who frees what: collectors, delete, and objects the engine frees while a
-- script still holds them.

local function expectError(expected, f, ...)
  local ok, message = pcall(f, ...)
  assert(not ok and message == expected, "got [[" .. tostring(message) .. "]], expected [[" .. expected .. "]]")
end

collectgarbage("collect")
local baseData = test.liveCount("QXData")
local baseAnimatable = test.liveCount("QXAnimatable")

-- new_local and the call form: the collector frees the object.
do
  local a = QXData.new_local(QXData)
  local b = QXData()
  assert(test.liveCount("QXData") == baseData + 2)
end
collectgarbage("collect")
assert(test.liveCount("QXData") == baseData, "new_local objects are collected")

-- new: engine-owned; collecting the userdata leaves the object alone.
local keeper = QXData()
do
  local kept = QXData:new()
  kept:setInt(42)
  keeper:setObject(kept)
end
collectgarbage("collect")
assert(test.liveCount("QXData") == baseData + 2, "new objects survive collection")
assert(keeper:getObject().getInt == nil, "pushed again as QXObject, a fresh value")
local again = tolua.cast(keeper:getObject(), "QXData")
assert(again:getInt() == 42)
again:delete()
keeper:delete()

-- delete of a script-owned object: freed once, the userdata is cleared,
-- and the later collection frees nothing.
local owned = QXData()
owned:setInt(5)
assert(not tolua.isnull(owned))
owned:delete()
assert(tolua.isnull(owned), "the deleted object's value is cleared")
assert(tolua.isnull(nil))
assert(test.liveCount("QXData") == baseData)
expectError("invalid 'self' in function 'getInt'", owned.getInt, owned)
expectError("invalid 'self' in function 'delete'", owned.delete, owned)
owned = nil
collectgarbage("collect")
assert(test.liveCount("QXData") == baseData, "deleted objects are not freed twice")

-- The engine frees an object a script holds: calls through the stale value
-- raise the self error instead of reaching freed memory.
local held = QXData:new()
test.engineDelete(held)
assert(test.liveCount("QXData") == baseData)
expectError("invalid 'self' in function 'setInt'", held.setInt, held, 1)
-- A new object at a recycled address never inherits the old value.
local fresh = QXData()
fresh:setInt(7)
assert(fresh:getInt() == 7)
fresh:delete()

-- The same object pushed twice is the same value, retyped to the more
-- specific class it is known as.
local holder = QXData()
local target = QXData()
holder:setObject(target)
assert(rawequal(holder:getObject(), target), "one userdata per object")
assert(holder:getObject().getInt ~= nil, "keeps its more specific class")
holder:setObject(nil)
assert(holder:getObject() == nil)
holder:delete()
target:delete()

-- Reference counts only move; nothing is freed at zero.
local counted = QXObject()
counted:release()
assert(test.liveCount("QXObject") >= 1)
counted:retain()
counted:delete()

-- Type records.
local obj = QXData()
assert(obj:getType() == QXData.sType)
assert(obj:isTypeOf(QXData.sType) and not obj:isTypeOf(QXObject.sType))
assert(obj:isTypeAs(QXObject.sType) and obj:isTypeAs(QXData.sType))
assert(not obj:isTypeOf(nil) and not obj:isTypeAs(nil))
assert(QXObject:NAME(QXData.sType) == "QXData" and QXObject:NAME(nil) == "")
assert(QXObject:TYPE("NoSuchClass") == nil and QXObject:TYPE(nil) == nil)
local created = QXObject:CREATE(QXData.sType)
assert(created ~= nil and QXObject:CREATE(nil) == nil)
assert(test.liveCount("QXData") == baseData + 2)
created:delete()
obj:delete()
local vector = QXObjectVector()
vector:push(nil)
vector:push(QXObject:TYPE("QXData") and vector)
assert(vector:size() == 2 and vector:get(0) == nil and rawequal(vector:get(1), vector))
vector:pop()
vector:clear()
assert(vector:size() == 0 and vector:back() == nil)

-- Tweens count under QXAnimatable's record.
local tween = QXTween()
assert(test.liveCount("QXAnimatable") == baseAnimatable + 1)
assert(tween:getType() == QXAnimatable.sType)
tween = nil
collectgarbage("collect")
assert(test.liveCount("QXAnimatable") == baseAnimatable)

-- Function handles: a collected value releases its reference once nothing
-- else holds the handle.
local refsBefore = test.functionRefs()
do
  local f = QXFunction(function() end)
  assert(test.functionRefs() == refsBefore + 1)
end
collectgarbage("collect")
assert(test.functionRefs() == refsBefore, "the collected handle released its function")

-- A class's collector is a field of its table a script can call by hand
-- (and so is the runtime's __gc): it frees only what is registered for
-- collection with it, once, and the freed value reads as deleted.
do
  local function collectorOf(value)
    return getmetatable(value)[".collector"]
  end
  -- Not the collector's: made by new, an engine object, a reference into a
  -- collected value at that value's own address, a value of another class,
  -- no userdata at all.
  local made = QXVector3:new(1, 2, 3)
  local object = QXData:new()
  object:setInt(3)
  local box = QXAxisBox()
  box:setValue(1, 2, 3, 4, 5, 6)
  local minimum = box.minimum
  local names = QXStringVector()
  names:push("a")
  QXVector3[".collector"](made)
  QXData[".collector"](object)
  QXVector3[".collector"](minimum)
  QXPoint[".collector"](names)
  QXPoint[".collector"](5)
  QXPoint[".collector"]()
  getmetatable(made).__gc(made)
  assert(made.x == 1 and made.z == 3, "a value made by new stays")
  assert(object:getInt() == 3, "an engine object stays")
  assert(minimum.x == 1 and box.maximum.z == 6, "the box and its field stay")
  assert(names:size() == 1 and names:get(0) == "a", "a value of another class stays")
  object:delete()
  assert(tolua.takeownership(made) == true, "still the script's to hand over")

  -- The collector's own: freed at once, the value and references into it
  -- read as deleted, and the later collection frees nothing again.
  local cases = {
    {"a new_local value", QXVector3(4, 5, 6), function(v) return v.x end},
    {"a value handed over", QXRectangle:new(1, 2, 3, 4), function(v) return v.x end},
    {"a list", QXStringVector(), function(v) return v:size() end},
    {"a function", QXFunction(function() end), function(v) return v:execute(nil) end},
    {"an engine object", QXData(), function(v) return v:getInt() end},
    {"a box with a field read", box, function(v) return v:getCenter() end},
  }
  assert(tolua.takeownership(cases[2][2]) == true)
  local refs = test.functionRefs()
  local data = test.liveCount("QXData")
  for _, case in ipairs(cases) do
    local value = case[2]
    collectorOf(value)(value)
    local ok, message = pcall(case[3], value)
    assert(not ok and message:find("invalid 'self'"), case[1] .. " reads as deleted: " .. tostring(message))
    -- A second call, by hand or by the runtime's __gc, frees nothing.
    collectorOf(value)(value)
    getmetatable(value).__gc(value)
  end
  assert(not pcall(function() return minimum.x end), "a reference into a collected value reads as deleted")
  assert(test.functionRefs() == refs - 1, "the function was released once")
  assert(test.liveCount("QXData") == data - 1, "the object was freed once")
  cases, box, minimum = nil, nil, nil
  collectgarbage("collect")
  collectgarbage("collect")
  assert(test.liveCount("QXData") == data - 1)

  -- The runtime's __gc called by hand is the same door.
  local point = QXVector3(7, 8, 9)
  getmetatable(point).__gc(point)
  assert(not pcall(function() return point.x end), "collected by hand, the value reads as deleted")
  point = nil
  collectgarbage("collect")
end
