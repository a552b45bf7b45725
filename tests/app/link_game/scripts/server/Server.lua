-- Echoes message 600; answers 601 with three messages in one turn.
function Connect2AllGameSvr() end
function TimerDispatch(now) end
function check_memory_signal(mb) return false end
function cmd_str_signal(text) end
function save_db_signal() end

_SetHashPk(600, 1)
_SetHashPk(601, 1)
_SetPkLimit(600, 0, 100)
_ProtoTemplateToTree(600, {{"value", "INT", 1}})
_ProtoTemplateToTree(601, {{"n", "INT", 1}})
function MsgDispatch(id, msgId)
  local message = {}
  _ReadMsg(msgId, message)
  if msgId == 600 then
    _SendMsgByFD(600, id, message)
  elseif msgId == 601 then
    for n = 1, 3 do _SendMsgByFD(601, id, {n = n}) end
  end
end
_SetServerInfo(0, 0, "localhost", 0, 0)
