-- A type record kept in a variable stays that class's record after every
-- object that answered it is collected or deleted: records are statics, not
-- parts of the objects that answer them.
local T = QXData.sType
local A = QXAnimatable.sType

do
  local collected = QXData()
  assert(collected:getType() == T)
end
collectgarbage("collect")
local deleted = QXData:new()
assert(deleted:getType() == T)
deleted:delete()
local animatable = QXAnimatable:createObj()
assert(animatable:getType() == A)
animatable:delete()

local data = QXData:new()
assert(data:isTypeOf(T), "isTypeOf of the kept record")
assert(data:isTypeAs(T), "isTypeAs of the kept record")
assert(data:getType() == T, "getType is the kept record")
assert(QXObject:NAME(T) == "QXData", "NAME of the kept record")
assert(QXObject:NAME(A) == "QXAnimatable")
local made = QXObject:CREATE(T)
assert(made ~= nil, "CREATE of the kept record")
made:delete()
data:delete()
assert(not tolua.isnull(T))
