-- The server of the flood: message 701 starts its own flood towards the
-- client; every message takes its handler about half a millisecond.
local function write(name, text)
  local f = io.open(name, "w")
  f:write(text)
  f:close()
end
local flooding, sent, handled, timers = false, 0, 0, 0
function Connect2AllGameSvr() write("server_connected.txt", "connected") end
function save_db_signal() write("server_saved.txt", timers .. " " .. handled) end
function cmd_str_signal(text) end
function check_memory_signal(mb) return false end
function MsgDispatch(id, msgId)
  handled = handled + 1
  if msgId == 701 then flooding = true end
  local until_ = os.clock() + 0.0005
  while os.clock() < until_ do
  end
end
function TimerDispatch(now)
  timers = timers + 1
  if flooding then
    for _ = 1, 400 do
      sent = sent + 1
      _SendMsgByFD(702, 0, {n = sent})
    end
  end
  write("server_progress.txt", timers .. " " .. handled)
end

_SetHashPk(700, 1)
_SetHashPk(701, 1)
_SetPkLimit(700, 0, 100)
_ProtoTemplateToTree(702, {{"n", "INT", 1}})
_SetServerInfo(0, 0, "localhost", 0, 0)
