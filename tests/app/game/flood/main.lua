-- Start script of a client and a server that each send faster than the
-- other reads: the server sends 400 messages every timer turn, the client
-- writes a thousand frames every frame, and each side's handler takes about
-- half a millisecond a message. Each side writes how far it got, so the test
-- sees both keep their frames and turns.
local socket = QXPlatform:instance():createSocket()
local frames, handled = 0, 0

local function busy(seconds)
  local until_ = os.clock() + seconds
  while os.clock() < until_ do
  end
end

QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
  frames = frames + 1
  for i = 1, 1000 do
    -- A full outgoing ring keeps the bytes in the send buffer, and a full
    -- send buffer refuses the write: the flood is the link's to hold back.
    socket:writeShort(8)
    socket:writeShort(700)
    socket:writeInt(frames)
    socket:flush()
  end
  local f = io.open("client_progress.txt", "w")
  f:write(frames, " ", handled)
  f:close()
end))

socket:addEventListener(QXEvent.SOCKET_DATA, QXFunction(function()
  handled = handled + 1
  busy(0.0005)
end))

socket:connect("localhost", 7000)
socket:writeShort(4)
socket:writeShort(701)
socket:flush()
