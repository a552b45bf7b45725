-- The socket's typed reads and writes work on its two buffers in place: the
-- send buffer holds what was written since the last flush, the receive
-- buffer the packet being read. loopback(socket) turns what was written into
-- the packet being read.

local socket = QXPlatform:instance():createSocket()
assert(socket and not socket:isConnected())
-- Before the first packet the whole receive buffer counts as available.
assert(socket:bytesAvailable() == 102400)

-- Conversions keep the low bits of the width.
socket:writeByte(300)
socket:writeByte(-1)
socket:writeShort(65537)
socket:writeBoolean(nil)
socket:writeBoolean(true)
socket:writeUnsignedInt(-1)
socket:writeInt(-2)
socket:writeFloat(1.5)
socket:writeDouble(0.1)
loopback(socket)
assert(socket:bytesAvailable() == 1 + 1 + 2 + 1 + 1 + 4 + 4 + 4 + 8)
assert(socket:readUnsignedByte() == 44)
assert(socket:readByte() == -1)
assert(socket:readShort() == 1)
assert(socket:readBoolean() == false and socket:readBoolean() == true)
assert(socket:readUnsignedInt() == 4294967295)
assert(socket:readInt() == -2)
assert(socket:readFloat() == 1.5)
-- Doubles pass through single precision both ways.
local d = socket:readDouble()
assert(math.abs(d - 0.100000001490116) < 1e-15, d)
assert(socket:bytesAvailable() == 0)
-- Past the packet: zero, and the position stays.
assert(socket:readInt() == 0 and socket:bytesAvailable() == 0)

-- All bits set: the signed and unsigned readings.
for _ = 1, 4 do socket:writeByte(255) end
loopback(socket)
assert(socket:readByte() == -1)
assert(socket:readUnsignedByte() == 255)
assert(socket:readShort() == -1)
loopback(socket)
for _ = 1, 4 do socket:writeByte(255) end
loopback(socket)
assert(socket:readUnsignedShort() == 65535)
socket:writeShort(-1)
socket:writeShort(-1)
loopback(socket)
assert(socket:readUnsignedInt() == 4294967295)

-- Texts: the ones that return their arguments, and the 16-bit prefix.
assert(socket:writeUTF("hello") == "hello")
local value, charSet = socket:writeMultiByte("ab", "utf-8")
assert(value == "ab" and charSet == "utf-8")
assert(socket:writeUTFBytes("xyz\n") == "xyz\n")
socket:writeObject(socket)
loopback(socket)
assert(socket:bytesAvailable() == 7 + 2 + 4)
assert(socket:readUTF() == "hello")
local text, set = socket:readMultiByte(2, "gbk")
assert(text == "ab" and set == "gbk")
assert(socket:readObject() == nil and socket:bytesAvailable() == 4)
assert(socket:readLine() == "xyz")

-- A zero byte neither ends a text written nor one read.
assert(socket:writeUTF("a\0b") == "a\0b")
assert(socket:writeUTFBytes("c\0") == "c\0")
loopback(socket)
assert(socket:bytesAvailable() == 5 + 2)
assert(socket:readUTF() == "a\0b")
assert(socket:readUTFBytes(2) == "c\0")

-- A text past the 16-bit count can never be written: a script error that
-- says so, with nothing written, not a frame silently left out.
for _, length in ipairs({65536, 70000}) do
  local ok, message = pcall(socket.writeUTF, socket, string.rep("x", length))
  assert(not ok and message:find("writeUTF: a text of " .. length .. " bytes does not fit a 16-bit count", 1, true),
    tostring(message):sub(1, 100))
end
assert(socket:writeUTF("ok") == "ok")
loopback(socket)
assert(socket:bytesAvailable() == 4 and socket:readUTF() == "ok")

-- Byte arrays: copied from and into their storage, never past it.
local source = QXByteArray()
source:init(8)
source:writeInt(0x04030201)
source:writeInt(-1)
socket:writeBytes(source, 2, 4)
socket:writeBytes(source, 6, 4)
loopback(socket)
assert(socket:bytesAvailable() == 4)
local target = QXByteArray()
target:init(4)
socket:readBytes(target, 3, 2)
assert(socket:bytesAvailable() == 4)
socket:readBytes(target, 1, 2)
assert(socket:bytesAvailable() == 2 and target:getPosition() == 0 and target:getLength() == 4)
assert(target:readUnsignedByte() == 0 and target:readUnsignedByte() == 3 and target:readUnsignedByte() == 4)

-- The send buffer holds 10240 bytes between flushes: the rest is refused.
for _ = 1, 2559 do socket:writeInt(7) end
socket:writeShort(1)
socket:writeInt(9)
socket:writeUTF("ab")
socket:writeShort(2)
socket:writeByte(3)
loopback(socket)
assert(socket:bytesAvailable() == 10240)

-- Argument errors name the script function.
local ok, message = pcall(socket.writeInt, socket, "x")
assert(not ok and message:find("writeInt", 1, true), message)
ok, message = pcall(socket.connect, socket, "host")
assert(not ok and message:find("connect", 1, true), message)

-- Connecting: the host comes back, CONNECT and CLOSE reach listeners, and a
-- close of a closed socket dispatches nothing.
local seen = {}
for _, code in ipairs({QXEvent.CONNECT, QXEvent.CLOSE}) do
  socket:addEventListener(code, QXFunction(function() seen[#seen + 1] = code end))
end
test.advance(16)
assert(socket:connect("localhost", 7000) == "localhost")
assert(socket:isConnected())
socket:close()
assert(not socket:isConnected())
socket:close()
assert(#seen == 2 and seen[1] == QXEvent.CONNECT and seen[2] == QXEvent.CLOSE)

-- Sockets belong to the engine; this one is done.
test.engineDelete(socket)
