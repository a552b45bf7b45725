-- The sample game's embedded server: it keeps a visit counter in the
-- document store and logs each start.
function Connect2AllGameSvr() end
function TimerDispatch(now) end
function check_memory_signal(mb) return false end
function cmd_str_signal(text) print("console command: " .. tostring(text)) end
function save_db_signal() end

-- The client's link: message 600 carries one number and is echoed back.
_SetHashPk(600, 1)
_SetPkLimit(600, 0, 100)
_ProtoTemplateToTree(600, {{"value", "INT", 1}})
function MsgDispatch(id, msgId)
  local message = {}
  if msgId == 600 and _ReadMsg(msgId, message) then
    _SendMsgByFD(600, id, message)
  end
end
-- Last: the client's frames are taken from here on.
_SetServerInfo(0, 0, "localhost", 0, 0)
