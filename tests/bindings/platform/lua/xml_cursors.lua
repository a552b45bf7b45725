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

-- A document loaded or made again holds the new tree alone: cursors into
-- the one it held read as empty (as after a delete) and write nothing, and
-- can still be deleted.
local reused = platform:createXML()
reused:init("save")
local old = reused:insert("item")
old:set("k", "1")
local level = '<level><item k="2"></item></level>'
local text = QXByteArray()
text:init(#level)
text:writeUTFBytes(level)
text:setPosition(0)
reused:load(text)
text:delete()
assert(not old:hasElement() and old:get("k") == "", "a cursor into the old tree reads as empty")
old:write("lost", "x")
old:set("lost", "x")
local item = reused:element("item")
assert(item:get("k") == "2" and reused:read("lost") == "")
reused:init("again")
local none = reused:element("item")
assert(not item:hasElement() and not none:hasElement())
for _, cursor in ipairs({old, item, none}) do
  cursor:delete()
end
reused:delete()

-- A child the document cannot take is a script error naming the function
-- and the bound, rather than an element silently missing from the next
-- save; insert answers nil there.
local deep = platform:createXML()
deep:init("d")
local nested, at = {}, deep
for _ = 2, 1024 do
  at = at:insert("d")
  nested[#nested + 1] = at
end
for _, call in ipairs({{"write", "a"}, {"writeNumber", 1.5}, {"writeInt", 2}}) do
  local ok, message = pcall(at[call[1]], at, "x", call[2])
  assert(not ok and message == call[1] .. ": no element 'x' added: the element is at the deepest level a document "
    .. "may have (1024)", tostring(message))
end
assert(at:insert("x") == nil and at:read("x") == "")
at:set("k", "v")
assert(at:get("k") == "v", "an attribute still fits")
for _, cursor in ipairs(nested) do
  cursor:delete()
end
deep:delete()
