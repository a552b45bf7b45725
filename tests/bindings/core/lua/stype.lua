-- A class's type record is what the engine tells classes apart by: an
-- assignment that would give a class another class's identity or ancestry
-- is a script error and changes nothing; one that changes nothing is kept.

local function refused(assign, what)
  local ok, message = pcall(assign)
  assert(not ok, what .. ": accepted")
  assert(message:find("invalid type in variable assignment.", 1, true), what .. ": " .. message)
end

local record = QXObject:TYPE("QXData")
assert(record == QXData.sType)
local cases = {
  {"a sibling's record", function() QXData.sType = QXAnimatable.sType end},
  {"a base's record", function() QXData.sType = QXObject.sType end},
  {"a derived record over its base", function() QXObject.sType = QXData.sType end},
  {"a record of another hierarchy", function() QXObjectVector.sType = QXEventDispatcher.sType end},
  {"a record answered by an object", function() QXAnimatable.sType = QXData():getType() end},
}
for _, case in ipairs(cases) do
  refused(case[2], case[1])
end
assert(QXObject:NAME(QXData.sType) == "QXData" and QXObject:NAME(QXAnimatable.sType) == "QXAnimatable")
assert(QXObject:NAME(QXObject.sType) == "QXObject")
local ok, message = pcall(function() QXData.sType = QXAnimatable.sType end)
assert(message == "invalid type in variable assignment.\n     value is the record of 'QXAnimatable'; "
  .. "the record of 'QXData' expected.\n", message)

-- The class's own record, however it was reached, changes nothing.
QXData.sType = QXData.sType
QXData.sType = QXObject:TYPE("QXData")
QXData.sType = QXData():getType()
assert(QXObject:TYPE("QXData") == record and QXObject:NAME(QXData.sType) == "QXData")

-- Not a record at all: the assignment error with its expected word.
ok, message = pcall(function() QXData.sType = nil end)
assert(not ok and message:find("'value' expected", 1, true), message)

-- Objects are still told apart as before.
local data = QXData:new()
assert(data:isTypeOf(QXData.sType) and data:isTypeAs(QXObject.sType))
assert(not data:isTypeAs(QXAnimatable.sType))
data:delete()
local object = QXObject:createObj()
assert(not object:isTypeAs(QXData.sType))
object:delete()
