-- Cursors made by insert and element are the script's own values: each
-- lives as long as its document does, whatever becomes of the cursor it was
-- asked of, and stays deletable once the document is gone.

local platform = QXPlatform:instance()
local doc = platform:createXML()
doc:init("root")
local e = doc:insert("e")
e:set("k", "v")
local f = e:insert("f")
f:set("n", "1")
local g = e:element("f")

-- Deleting the cursor they were asked of leaves them and their nodes alone.
e:delete()
assert(not pcall(e.hasElement, e), "the deleted cursor itself is gone")
assert(f:hasElement() and f:get("n") == "1", "a cursor made by insert outlives its parent cursor")
assert(g:hasElement() and g:get("n") == "1", "a cursor made by element outlives its parent cursor")
local again = doc:element("e")
assert(again:get("k") == "v", "the node of a deleted cursor stays in its document")
again:delete()

-- A cursor made from one made by element.
local h = g:insert("h")
g:delete()
h:set("m", "2")
local saved = '<root>\n  <e k="v">\n    <f n="1">\n      <h m="2"></h>\n    </f>\n  </e>\n</root>'
local bytes = QXByteArray()
bytes:init(#saved)
doc:save(bytes)
bytes:setPosition(0)
assert(bytes:readUTFBytes(#saved) == saved)
bytes:delete()

-- The document goes: its cursors read as empty, and can still be deleted
-- (nothing of them is left behind).
doc:delete()
for _, cursor in ipairs({f, h}) do
  assert(not cursor:hasElement() and cursor:get("n") == "" and cursor:text() == "")
  assert(cursor:insert("x") == nil)
  cursor:delete()
  assert(not pcall(cursor.hasElement, cursor), "a deleted cursor is gone from the script")
end

-- A cursor handed to the collector goes with its value, and only once; its
-- document stays.
local owner = platform:createXML()
owner:init("r")
local taken = owner:insert("c")
assert(tolua.takeownership(taken) == true)
assert(tolua.takeownership(taken) == false, "owned already")
taken = nil
collectgarbage("collect")
collectgarbage("collect")
local c = owner:element("c")
assert(owner:hasElement() and c:hasElement())
c:delete()
owner:delete()
