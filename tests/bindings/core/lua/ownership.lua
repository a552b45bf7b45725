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
