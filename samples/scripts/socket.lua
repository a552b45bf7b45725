-- The link to the embedded server: the client sends a greeting frame and the
-- server echoes it back; each packet from the server is one SOCKET_DATA
-- event with the packet in the socket's receive buffer.
local socket = QXPlatform:instance():createSocket()
if not socket then
    return
end

socket:addEventListener(QXEvent.SOCKET_DATA, QXFunction(function()
    local length = socket:readUnsignedShort()
    local messageId = socket:readUnsignedShort()
    local value = socket:readInt()
    print(string.format("echo: message %d, %d bytes, value %d", messageId, length, value))
end))
socket:connect("localhost", 7000)

-- A frame is its length (header included), its message id, then the body.
socket:writeShort(8)
socket:writeShort(600)
socket:writeInt(42)
socket:flush()

SAMPLE_SOCKET = socket
