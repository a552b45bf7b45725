-- Configuration files and XML documents from scripts: a config read from a
-- file and edited, the shared name lists, and an XML document built, saved
-- into a byte array and read back.

local platform = QXPlatform:instance()
local path = os.tmpname()
local file = assert(io.open(path, "wb"))
file:write("[a]\r\nx=1\r\ny=2\r\n")
file:close()

local config = platform:loadConfig(path)
assert(config:numItems() == 1)
local keys = config:getItemKeys("a")
assert(keys:size() == 2 and keys:get(0) == "x" and keys:get(1) == "y")
assert(config:getItemVal("a", "y") == "2" and config:getItemVal("a", "z") == nil)
assert(config:getItemVal("none", "x") == nil)
assert(config:setItemVal("a", "z", "3") == true and config:getItemKeys("a"):get(2) == "z")
assert(config:setItemVal("b", "z", "3") == false)
assert(config:addItem("a") == false and config:addItem("b") == true)
local items = config:getItems()
assert(items:size() == 2 and items:get(0) == "a" and items:get(1) == "b")
assert(config:sortItem("b", 0) == true and config:sortItem("b", 0) == false)
local again = config:getItems()
assert(rawequal(items, again), "getItems hands out the one shared list")
assert(items:get(0) == "b" and items:get(1) == "a", "the first result shows the new names")
assert(config:setItem("a", "a") == false and config:setItem("a", "b") == false and config:setItem("c", "d") == false)
assert(config:setItem("b", "c") == true and config:hasItem("c") and not config:hasItem("b"))
assert(config:removeItemVal("a", "x") == true and config:removeItemVal("a", "x") == false)
assert(config:removeItem("c") == true and config:removeItem("c") == false and config:numItems() == 1)
assert(config:getItemVal(nil, nil) == nil and config:hasItem(nil) == false, "nil names are empty names")

-- Saved and loaded again: what was edited is what comes back.
platform:saveConfig(path, config)
local reread = platform:loadConfig(path)
assert(reread:numItems() == 1 and reread:getItemVal("a", "y") == "2" and reread:getItemVal("a", "z") == "3")
assert(reread:getItemVal("a", "x") == nil)
reread:clearItems()
assert(reread:numItems() == 0)
os.remove(path)

-- A new document, built and saved.
local root = platform:createXML()
assert(root:init("root") == "root")
local item, echo = root:insert("item")
assert(echo == "item" and item:hasElement())
local name, value = item:set("id", "7")
assert(name == "id" and value == "7")
item:write("name", "abc")
local bytes = QXByteArray()
bytes:init(64)
root:save(bytes)
local saved = "<root>\n  <item id=\"7\">\n    <name>abc</name>\n  </item>\n</root>"
assert(bytes:getPosition() == #saved, bytes:getPosition())
bytes:setPosition(0)
assert(bytes:readUTFBytes(#saved) == saved)

-- A document larger than the room behind the position raises an error and
-- writes nothing.
local small = QXByteArray()
small:init(#saved - 1)
local ok, message = pcall(root.save, root, small)
assert(not ok and message:find("^save: writing " .. #saved .. " bytes at position 0"), message)
assert(small:getPosition() == 0)
small:setPosition(0)
assert(small:readUnsignedByte() == 0, "nothing was written")
small:delete()

-- Numbers and integers as texts.
item:writeNumber("w", 2.0)
item:writeNumber("f", 1.25)
item:writeNumber("h", 1.5)
item:writeInt("n", -3)
item:setNumber("v", 0.5)
item:setInt("k", 12)
item:write("bad", "abc")
assert(item:read("w") == "2" and item:read("f") == "1.25" and item:read("h") == "1.5" and item:read("n") == "-3")
assert(item:get("v") == "0.5" and item:getNumber("v") == 0.5 and item:getInt("k") == 12)
assert(item:readNumber("f") == 1.25 and item:readInt("n") == -3 and item:readInt("bad") == 0)
local missing, missingName = item:read("none")
assert(missing == "" and missingName == "none" and item:get("none") == "")
local none = item:element("none")
assert(none ~= nil and not none:hasElement() and none:text() == "")
none:delete()

-- Reading records with a cursor.
item:write("row", "1")
item:write("row", "2")
local rows, row = {}, item:element("row")
while row:hasElement() do
  rows[#rows + 1] = row:text()
  row:nextElement()
end
assert(table.concat(rows, ",") == "1,2")
row:delete()
item:delete()

-- Loading: a declaration makes a root without a name over the document element.
local text = '<?xml version="1.0"?><doc a="1"><e>x</e></doc>'
local source = QXByteArray()
source:init(#text)
source:writeUTFBytes(text)
source:setPosition(0)
local loaded = platform:createXML()
loaded:load(source)
local doc = loaded:element("doc")
assert(doc:hasElement() and doc:get("a") == "1" and doc:read("e") == "x")
doc:delete()
loaded:delete()
root:delete()
assert(not pcall(root.hasElement, root), "a deleted cursor is gone from the script")
bytes:delete()
source:delete()
