-- The link to the embedded server: the client sends a greeting frame and the
-- server echoes it back, then puts the player in a scene where a monster
-- walks to and fro; each packet from the server is one SOCKET_DATA event
-- with the packet in the socket's receive buffer.
local socket = QXPlatform:instance():createSocket()
if not socket then
    return
end

-- The scene's notices: what came into view (its look first), what started
-- moving, what went out of view.
local notices = {
    [107] = function()
        local look, id, x, y = socket:readInt(), socket:readInt(), socket:readInt(), socket:readInt()
        print(string.format("world: monster %d (look %d) comes into view at %d, %d", id, look, x, y))
    end,
    [102] = function()
        local id, kind = socket:readInt(), socket:readShort()
        local x, y, tx, ty = socket:readInt(), socket:readInt(), socket:readInt(), socket:readInt()
        print(string.format("world: object %d (type %d) walks from %d, %d to %d, %d", id, kind, x, y, tx, ty))
    end,
    [104] = function()
        print(string.format("world: object %d goes out of view", socket:readInt()))
    end,
}

socket:addEventListener(QXEvent.SOCKET_DATA, QXFunction(function()
    local length = socket:readUnsignedShort()
    local messageId = socket:readUnsignedShort()
    if notices[messageId] then
        notices[messageId]()
        return
    end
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
