-- A field with a monster; the client's greeting puts its player there. Once
-- the player has walked where it asked, the monster walks, then jumps out
-- of the player's sight.
function Connect2AllGameSvr() end
function check_memory_signal(mb) return false end
function cmd_str_signal(text) end
function save_db_signal() end
function DoAI(id) end

for _, id in ipairs({101, 105, 600}) do _SetHashPk(id, 1) end
_SetPkLimit(600, 0, 100)
_ProtoTemplateToTree(2, {{"look", "INT", 1}})
_ProtoTemplateToTree(3, {{"look", "INT", 1}})
_ProtoTemplateToTree(610, {{"x", "INT", 1}, {"y", "INT", 1}})

local field = _AddScene(_NewMap("field", 84, 32), 0, 0)
local monster = _CreateObj(2, -1)
_SendMsg(3, monster, {look = 77})
_SetMoveSpeed(monster, 400)
_ObjEnterScene(monster, field, 1200, 500)

local player, stage
function MsgDispatch(id, msgId)
  if msgId == 600 and not player then
    player = _CreateObj(0, id)
    _SetObjLogined(player)
    _SetObjReady(player)
    _UpdateCharCacheAttr(player, 0, 1)
    _SetMoveSpeed(player, 400)
    _SendMsg(2, player, {look = 5})
    _ObjEnterScene(player, field, 1000, 500)
    stage = "walking"
  end
end

function TimerDispatch(now)
  if stage == "walking" and not _IsMoving(player) then
    local x, y = _GetPosition(player)
    if x == 1100 then
      _SendMsg(610, player, {x = x, y = y})
      _StartMove(monster, 1300, 500, 0)
      stage = "watching"
    end
  elseif stage == "watching" and not _IsMoving(monster) then
    _ChangePosition(monster, 3500, 500)
    stage = "done"
  end
end
_SetServerInfo(0, 0, "localhost", 0, 0)
