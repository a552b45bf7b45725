-- A class cannot be made its own ancestor: QXData's record names QXObject's
-- as its parent, so copying it over QXObject's own is refused.
QXObject.sType = QXData.sType
assert(QXObject:NAME(QXObject.sType) == "QXObject", "the record that would close a cycle is kept")
local data = QXData:new()
assert(data:isTypeAs(QXObject.sType))
assert(not data:isTypeAs(QXAnimatable.sType), "the walk ends at the root")
data:delete()
local object = QXObject:createObj()
assert(not object:isTypeAs(QXData.sType))
object:delete()

-- Two steps make the same cycle: the second is refused.
QXData.sType = QXAnimatable.sType
QXAnimatable.sType = QXData.sType
assert(QXObject:NAME(QXAnimatable.sType) == "QXAnimatable")
