-- Assigning sType copies the assigned record over the class's own static
-- record; the registry keeps pointing at that same record. (This changes
-- the engine's record for the rest of the process, so it runs alone.)
local record = QXObject:TYPE("QXData")
assert(record == QXData.sType)
QXData.sType = QXAnimatable.sType
assert(QXObject:TYPE("QXData") == record, "the registry entry is the same record")
assert(QXObject:NAME(QXData.sType) == "QXAnimatable", "its fields are the copied ones")
assert(QXData.sType ~= QXAnimatable.sType, "still two records")
