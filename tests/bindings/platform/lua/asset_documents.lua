-- Documents of the asset queue deleted by a script. The C++ side has given
-- the queue a parsed "doc.xml" and "kept.xml" and the unparsed bytes of
-- "listener.xml"; it checks that the first and last are gone and what the
-- dump printed, then lets the queue go.

local assets = QXAssets:instance()

-- A document taken from the table and deleted: the table forgets it.
local doc = assets:getXML("doc.xml")
assert(doc ~= nil and doc:get("n") == "1")
doc:delete()
assert(assets:getXML("doc.xml") == nil, "the queue no longer hands out the deleted document")

-- A listener removes its document: the value it was handed reads as deleted
-- at once (its memory waits for the flush), so deleting it again is refused.
local seen = nil
assets:loadFile("listener.xml", QXFunction(function(xml)
  seen = xml:get("n")
  assets:removeResource("listener.xml")
  assert(not pcall(xml.delete, xml), "the removed document reads as deleted")
end, "QXXML"))
assert(seen == "2", tostring(seen))
assert(assets:getXML("listener.xml") == nil)

-- The dump lists what is left: "kept.xml", which the C++ side added.
QXAssets:DUMP("XMLs")
QXAssets:DUMP()
