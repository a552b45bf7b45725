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
assert(b:readUTFBytes(5) == "ab" and b:getPosition() == 5)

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
