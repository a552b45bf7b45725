-- A client that talks to the embedded server through its socket: an echo of
-- one frame, three frames the server sends in one turn (taken within two
-- client frames), then a close.
local socket = QXPlatform:instance():createSocket()
local frame = 0
local threeFrames = {}
local done = false
-- Set once the three frames are asked for: the next frame holds the main
-- thread long enough for all three to reach the receive thread, so a busy
-- machine cannot spread them over frames by itself.
local settle = false

-- The game ends itself once the exchange is over.
QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
  frame = frame + 1
  if settle then
    settle = false
    local until_ = os.clock() + 0.3
    while os.clock() < until_ do
    end
  end
  if done then
    done = false
    QXStage:instance():dispose()
  end
end))

local function send(messageId, value)
  socket:writeShort(8)
  socket:writeShort(messageId)
  socket:writeInt(value)
  socket:flush()
end

socket:addEventListener(QXEvent.SOCKET_DATA, QXFunction(function()
  local size = socket:bytesAvailable()
  local length = socket:readUnsignedShort()
  local messageId = socket:readUnsignedShort()
  local value = socket:readInt()
  if messageId == 600 then
    print(string.format("echo: %d bytes, length %d, value %d", size, length, value))
    send(601, 0)
    settle = true
  elseif messageId == 601 then
    threeFrames[#threeFrames + 1] = frame
    if #threeFrames == 3 then
      -- The receive thread hands packets over as they come, so a frame may
      -- start between two of them; a client that took one packet a frame
      -- would need three frames.
      print(string.format("three: %s", tostring(threeFrames[3] - threeFrames[1] <= 1)))
      socket:close()
    end
  end
end))
socket:addEventListener(QXEvent.CLOSE, QXFunction(function()
  print("closed: " .. tostring(socket:isConnected()))
  done = true
end))

socket:connect("localhost", 7000)
send(600, 42)
