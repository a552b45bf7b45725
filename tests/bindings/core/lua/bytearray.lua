-- Byte array reads and writes: little-endian, the conversions of its
-- arguments, and texts that end at their first zero byte.

local function hex(bytes, from, count)
  local saved = bytes:getPosition()
  bytes:setPosition(from)
  local out = {}
  for _ = 1, count do out[#out + 1] = string.format("%02X", bytes:readUnsignedByte()) end
  bytes:setPosition(saved)
  return table.concat(out, " ")
end

local b = QXByteArray()
assert(b:getLength() == 0 and b:getPosition() == 0 and b:getResUrl() == "")
b:init(8)
b:writeInt(-2)
assert(hex(b, 0, 4) == "FE FF FF FF" and b:getPosition() == 4 and b:getLength() == 8)
b:setPosition(0)
assert(b:readUnsignedInt() == 4294967294)
b:setPosition(0)
assert(b:readInt() == -2)

b:setPosition(0)
b:writeShort(70000)
assert(hex(b, 0, 2) == "70 11")
b:setPosition(0)
b:writeByte(-1)
b:setPosition(0)
assert(b:readUnsignedByte() == 255)
b:setPosition(0)
assert(b:readByte() == -1)
b:setPosition(0)
b:writeByte(2.9)
assert(hex(b, 0, 1) == "02")

b:setPosition(0)
b:writeInt(3000000000)
assert(hex(b, 0, 4) == "00 00 00 80", "out of range ints give INT_MIN")
b:setPosition(0)
b:writeUnsignedInt(3000000000)
assert(hex(b, 0, 4) == "00 5E D0 B2")
b:setPosition(0)
b:writeUnsignedInt(-1)
assert(hex(b, 0, 4) == "FF FF FF FF")

b:setPosition(0)
b:writeFloat(0.1)
b:setPosition(0)
assert(b:readFloat() == 0.10000000149011612)
b:setPosition(0)
b:writeDouble(1.5)
assert(hex(b, 0, 8) == "00 00 00 00 00 00 F8 3F")

b:init(16)
assert(b:writeUTF("abc") == "abc", "writeUTF echoes its text")
assert(hex(b, 0, 5) == "03 00 61 62 63" and b:getPosition() == 5)
b:setPosition(0)
assert(b:readUTF() == "abc" and b:getPosition() == 5)

b:init(5)
b:writeBuff("ab\0cd", 5)
assert(hex(b, 0, 5) == "61 62 00 63 64", "writeBuff copies bytes as stored")
b:setPosition(0)
assert(b:readUTFBytes(5) == "ab\0cd" and b:getPosition() == 5, "a text read keeps its zero bytes")

-- Texts are byte strings both ways, through the generated wrappers and the
-- hand-written ones: a zero byte neither ends a text written nor one read.
b:init(32)
assert(b:writeUTF("a\0b") == "a\0b", "writeUTF echoes the whole text")
assert(hex(b, 0, 5) == "03 00 61 00 62" and b:getPosition() == 5)
assert(b:writeUTFBytes("\0x") == "\0x" and b:getPosition() == 7)
local echoed, set = b:writeMultiByte("y\0", "gbk")
assert(echoed == "y\0" and set == "gbk" and b:getPosition() == 9)
assert(hex(b, 5, 4) == "00 78 79 00")
b:setPosition(0)
assert(b:readUTF() == "a\0b" and b:getPosition() == 5)
assert(b:readUTFBytes(2) == "\0x")
local read, readSet = b:readMultiByte(2, "gbk")
assert(read == "y\0" and readSet == "gbk" and b:getPosition() == 9)
b:init(3)
b:writeBuff("A\0B", 3)
b:setPosition(0)
local three = b:readUTFBytes(3)
assert(#three == 3 and three:byte(2) == 0, "41 00 42 reads as three bytes")

b:init(4)
b:writeBuff("a\r\nb", 4)
b:setPosition(0)
assert(b:readLine() == "a" and b:readLine() == "b")

b:init(8)
b:setPosition(10)
assert(b:bytesAvailable() == 4294967294)
b:setPosition(0)

b:init(4)
local text, charSet = b:writeMultiByte("hi", "utf-8")
assert(text == "hi" and charSet == "utf-8" and hex(b, 0, 2) == "68 69")
b:setPosition(0)
local read, set = b:readMultiByte(2, "gbk")
assert(read == "hi" and set == "gbk")
assert(b:readObject() == nil)
b:writeObject(nil)

-- Copies between arrays.
local other = QXByteArray()
other:init(4)
b:setPosition(0)
b:readBytes(other)
assert(b:getPosition() == 0, "no length copies nothing")
b:readBytes(other, 1, 2)
assert(b:getPosition() == 2 and hex(other, 1, 2) == "68 69")
other:setPosition(0)
other:writeBytes(b, 0, 2)
assert(other:getPosition() == 2)

b:writeBoolean(true)
b:setPosition(2)
assert(b:readBoolean() == true)
b:clear()
assert(b:getLength() == 0 and b:getPosition() == 0)
assert(QXByteArray.ENDIAN_BIG == 0 and QXByteArray.ENDIAN_LITTLE == 1)

-- delete of a collected array: freed once; the value is cleared.
local owned = QXByteArray()
owned:init(4)
owned:delete()
local ok, message = pcall(owned.getLength, owned)
assert(not ok and message == "invalid 'self' in function 'getLength'", tostring(message))
owned = nil
collectgarbage("collect")

-- An array made by new belongs to the script until delete.
local kept = QXByteArray:new()
kept:init(2)
kept:delete()
other:delete()

-- Accesses that would leave the array raise a script error, and nothing of
-- the array moves: not its position, not its bytes.
local small = QXByteArray()
small:init(3)
small:writeBuff("\1\2\3", 3)
local wide = QXByteArray()
wide:init(8)
local tiny = QXByteArray()
tiny:init(2)
local bare = QXByteArray()
local outside = {
  {"readInt", 0, function() return small:readInt() end, "reading 4 bytes at position 0"},
  {"readDouble", 0, function() return small:readDouble() end, "reading 8 bytes at position 0"},
  {"readShort", 2, function() return small:readShort() end, "reading 2 bytes at position 2"},
  {"readByte", 3, function() return small:readByte() end, "reading 1 bytes at position 3"},
  {"readUnsignedByte", 7, function() return small:readUnsignedByte() end, "reading 1 bytes at position 7"},
  {"readFloat", 0, function() return small:readFloat() end, "reading 4 bytes"},
  {"readUnsignedInt", 0, function() return small:readUnsignedInt() end, "reading 4 bytes"},
  {"readUnsignedShort", 2, function() return small:readUnsignedShort() end, "reading 2 bytes"},
  {"readBoolean", 3, function() return small:readBoolean() end, "reading 1 bytes"},
  {"readUTF", 0, function() return small:readUTF() end, "reading 515 bytes at position 0"},
  {"readUTFBytes", 1, function() return small:readUTFBytes(3) end, "reading 3 bytes at position 1"},
  {"readMultiByte", 0, function() return small:readMultiByte(4, "x") end, "reading 4 bytes"},
  {"readBuff", 0, function() return small:readBuff("", 4) end, "reading 4 bytes"},
  {"readBytes", 0, function() return small:readBytes(wide, 0, 4) end, "reading 4 bytes at position 0"},
  {"readBytes", 0, function() return small:readBytes(tiny, 1, 2) end, "writing 2 bytes at position 1"},
  {"readBytes", 0, function() return small:readBytes(nil, 0, 2) end, "no byte array"},
  {"writeInt", 0, function() return small:writeInt(1) end, "writing 4 bytes at position 0"},
  {"writeDouble", 0, function() return small:writeDouble(1) end, "writing 8 bytes"},
  {"writeFloat", 0, function() return small:writeFloat(1) end, "writing 4 bytes"},
  {"writeUnsignedInt", 0, function() return small:writeUnsignedInt(1) end, "writing 4 bytes"},
  {"writeShort", 2, function() return small:writeShort(1) end, "writing 2 bytes at position 2"},
  {"writeByte", 3, function() return small:writeByte(1) end, "writing 1 bytes at position 3"},
  {"writeBoolean", 3, function() return small:writeBoolean(true) end, "writing 1 bytes at position 3"},
  {"writeUTF", 0, function() return small:writeUTF("ab") end, "writing 4 bytes at position 0"},
  {"writeUTFBytes", 1, function() return small:writeUTFBytes("abc") end, "writing 3 bytes at position 1"},
  {"writeMultiByte", 0, function() return small:writeMultiByte("abcd", "x") end, "writing 4 bytes"},
  {"writeBuff", 0, function() return small:writeBuff("abcd", 4) end, "writing 4 bytes"},
  {"writeBuff", 0, function() return small:writeBuff("ab", 3) end, "3 bytes asked of a buffer of 2 bytes"},
  {"writeBytes", 0, function() return small:writeBytes(wide, 0, 4) end, "writing 4 bytes at position 0"},
  {"writeBytes", 0, function() return small:writeBytes(tiny, 1, 2) end, "reading 2 bytes at position 1"},
  {"writeBytes", 0, function() return small:writeBytes(nil, 0, 1) end, "no byte array"},
}
for _, case in ipairs(outside) do
  local name, at, call, expected = case[1], case[2], case[3], case[4]
  small:setPosition(at)
  local ok, message = pcall(call)
  assert(not ok, name .. " passed the end")
  assert(message:sub(1, #name + 2) == name .. ": " and message:find(expected, 1, true), message)
  assert(small:getPosition() == at, name .. " moved the position")
  assert(hex(small, 0, 3) == "01 02 03", name .. " changed the bytes")
  assert(small:getLength() == 3, name .. " changed the length")
end
assert(hex(tiny, 0, 2) == "00 00" and tiny:getPosition() == 0)
assert(not pcall(bare.writeInt, bare, 1), "an array without a buffer takes no write")
assert(not pcall(bare.readByte, bare), "nor gives a read")
-- Exactly up to the end passes.
small:setPosition(1)
small:writeShort(0x0605)
small:setPosition(0)
assert(small:readByte() == 1 and small:readShort() == 0x0605 and small:bytesAvailable() == 0)
assert(small:readLine() == "", "a line read at the end is empty and no error")
-- setLength records the length alone: no buffer is made for it, however
-- large, and the bytes held stay the only ones reads and writes reach.
for _, length in ipairs({8, 4e8, 2147483648, 3e9, 4294967295, -1}) do
  local started = os.clock()
  small:setLength(length)
  assert(os.clock() - started < 0.05, "setLength(" .. length .. ") took " .. os.clock() - started .. " s")
  local expected = length == -1 and 4294967295 or length
  assert(small:getLength() == expected, "setLength(" .. length .. ") reads back " .. small:getLength())
end
small:setLength(8)
small:setPosition(1)
assert(small:bytesAvailable() == 7, "bytesAvailable counts from the length set")
assert(small:readShort() == 0x0605, "the bytes held still read")
for _, case in ipairs({
  {"readInt", function() return small:readInt() end, "reading 4 bytes at position 3 passes the end of the array (3 bytes)"},
  {"readUTFBytes", function() return small:readUTFBytes(2) end, "reading 2 bytes at position 3"},
  {"writeInt", function() return small:writeInt(7) end, "writing 4 bytes at position 3"},
}) do
  local ok, message = pcall(case[2])
  assert(not ok and message:find(case[3], 1, true), case[1] .. " past the bytes held: " .. tostring(message))
  assert(small:getPosition() == 3 and small:getLength() == 8, case[1] .. " moved the position or the length")
end
assert(small:readLine() == "", "a line read past the bytes held is empty")
wide:delete() tiny:delete() small:delete() bare:delete()

-- A size past what a script may ask for (256 MB, one block within what a
-- call may allocate) is a script error, not an array left silently empty
-- and not a block of gigabytes; the array keeps nothing of what it held.
local sized = QXByteArray:new()
for _, length in ipairs({268435457, 2147483647, 2147483648, 4294967295, -1, 1 / 0, 2 ^ 40, 2 ^ 53, 1e300}) do
  sized:init(4)
  local ok, message = pcall(sized.init, sized, length)
  assert(not ok and tostring(message):find("init: .- bytes is outside the sizes an array takes %(0 to 268435456%)"),
    "init(" .. tostring(length) .. "): " .. tostring(message))
  assert(sized:getLength() == 0 and sized:getPosition() == 0, "a refused init leaves an empty array")
end
sized:init(3)
assert(sized:getLength() == 3, "a size in range still sizes the array")
sized:delete()
