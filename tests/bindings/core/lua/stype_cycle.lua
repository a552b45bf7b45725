-- Neither step of a cycle of records is taken: each is refused, so no record
-- becomes its own ancestor (isTypeAs walks the chain to its end).
assert(not pcall(function() QXData.sType = QXAnimatable.sType end))
assert(not pcall(function() QXAnimatable.sType = QXData.sType end))
assert(QXObject:NAME(QXAnimatable.sType) == "QXAnimatable")
local data = QXData:new()
assert(not data:isTypeAs(QXAnimatable.sType), "the walk ends at the root")
data:delete()
