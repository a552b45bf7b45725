-- A client in the server's world: it joins a scene, sees a monster, walks,
-- and follows the monster the server then moves until it goes out of view.
local socket = QXPlatform:instance():createSocket()
local done = false
local monster

QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
  if done then
    done = false
    QXStage:instance():dispose()
  end
end))

local function send(messageId, x, y)
  socket:writeShort(12)
  socket:writeShort(messageId)
  socket:writeInt(x)
  socket:writeInt(y)
  socket:flush()
end

socket:addEventListener(QXEvent.SOCKET_DATA, QXFunction(function()
  socket:readUnsignedShort()
  local messageId = socket:readUnsignedShort()
  if messageId == 107 then
    local look = socket:readInt()
    monster = socket:readInt()
    local x, y = socket:readInt(), socket:readInt()
    print(string.format("seen: look %d at %d, %d", look, x, y))
    -- To where the player stands first: the server must shrug it off.
    send(101, 1000, 500)
    send(101, 1100, 500)
  elseif messageId == 610 then
    local x, y = socket:readInt(), socket:readInt()
    print(string.format("arrived: %d, %d", x, y))
  elseif messageId == 102 then
    local id, kind = socket:readInt(), socket:readShort()
    local x, y, tx, ty = socket:readInt(), socket:readInt(), socket:readInt(), socket:readInt()
    print(string.format("walks: %s type %d from %d, %d to %d, %d", tostring(id == monster), kind, x, y, tx, ty))
  elseif messageId == 104 then
    print(string.format("gone: %s", tostring(socket:readInt() == monster)))
    socket:close()
  end
end))
socket:addEventListener(QXEvent.CLOSE, QXFunction(function()
  done = true
end))

socket:connect("localhost", 7000)
send(600, 0, 0)
