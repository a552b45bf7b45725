-- The sample game's embedded server: it keeps a visit counter in the
-- document store, logs each start, echoes the client's greeting and keeps
-- a small world for the player.
function Connect2AllGameSvr() end
function check_memory_signal(mb) return false end
function cmd_str_signal(text) print("console command: " .. tostring(text)) end
function save_db_signal() end

-- The world: a field of 40 x 30 tiles with a monster walking to and fro;
-- the player (the client's connection) joins it with its greeting.
_ProtoTemplateToTree(2, {{"look", "INT", 1}})
_ProtoTemplateToTree(3, {{"look", "INT", 1}})
local field = _AddScene(_NewMap("field", 40, 30), 0, 0)
local monster = _CreateObj(2, -1)
_SendMsg(3, monster, {look = 7})
_SetMoveSpeed(monster, 120)
_ObjEnterScene(monster, field, 600, 300)
local player
local function joinField(fd)
  if player then return end
  player = _CreateObj(0, fd)
  _SetObjLogined(player)
  _SetObjReady(player)
  _SendMsg(2, player, {look = 1})
  _ObjEnterScene(player, field, 400, 300)
end
-- Each time the monster arrives it turns round; every start reaches the
-- players near it.
local turnX = 900
function DoAI(id) end
function TimerDispatch(now)
  if player and not _IsMoving(monster) then
    _StartMove(monster, turnX, 300, 0)
    turnX = turnX == 900 and 600 or 900
  end
end

-- The client's link: message 600 carries one number and is echoed back.
_SetHashPk(600, 1)
_SetPkLimit(600, 0, 100)
_ProtoTemplateToTree(600, {{"value", "INT", 1}})
function MsgDispatch(id, msgId)
  local message = {}
  if msgId == 600 and _ReadMsg(msgId, message) then
    _SendMsgByFD(600, id, message)
    joinField(id)
  end
end
-- Last: the client's frames are taken from here on.
_SetServerInfo(0, 0, "localhost", 0, 0)
