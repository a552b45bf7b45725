-- The sample game's embedded server, in its own thread and Lua state. It
-- echoes the client's greeting, counts the visits in a document database,
-- and keeps a small world: a field where a monster walks out of the
-- player's sight and back, and where the client's player stands while the
-- tour's server page is open.
function Connect2AllGameSvr() end
function check_memory_signal(mb) return false end
function cmd_str_signal(text) print("console command: " .. tostring(text)) end
function save_db_signal() end
function DoAI(id) end

-- Message templates: 2 and 3 carry an object's look when it is made, 600 is
-- the client's greeting (one number, echoed back), 611 the visit count.
_ProtoTemplateToTree(2, {{"look", "INT", 1}})
_ProtoTemplateToTree(3, {{"look", "INT", 1}})
_ProtoTemplateToTree(600, {{"value", "INT", 1}})
_ProtoTemplateToTree(611, {{"visits", "INT", 1}})
_SetHashPk(600, 1)
_SetPkLimit(600, 0, 100)

-- The visits, in db/tour.db: one document {name = "tour", count = n},
-- updated and then read back, so the client sees what the database holds.
local db = _CreateDB()
_ConnectDB(db, "", "tour", "", "")
local function countVisit()
  local query = {name = "tour"}
  local found = {}
  local cursor = _FindDB(db, "visits", query)
  if cursor then
    _NextCursor(cursor, found)
    _FreeCursor(cursor)
  end
  -- Upsert (1): the document is made when there is none yet.
  _UpdateDB(db, "visits", query, {name = "tour", count = (found.count or 0) + 1}, 1)
  local stored = {}
  cursor = _FindDB(db, "visits", query)
  if cursor then
    _NextCursor(cursor, stored)
    _FreeCursor(cursor)
  end
  return stored.count or 0
end

-- The field: 84 x 32 tiles. The player sees the 800-pixel zones next to its
-- own; the monster walks between x = 1400 (in sight of a player at 1000)
-- and x = 3200 (out of it).
local field = _AddScene(_NewMap("field", 84, 32), 0, 0)
local monster = _CreateObj(2, -1)
_SendMsg(3, monster, {look = 7})
_SetMoveSpeed(monster, 400)
_ObjEnterScene(monster, field, 1400, 500)
local turnX = 3200

local player
local function join(fd)
  if player then return end
  player = _CreateObj(0, fd)
  _SetObjLogined(player)
  _SetObjReady(player)
  _SendMsg(2, player, {look = 1})
  _ObjEnterScene(player, field, 1000, 500)
end
local function leave()
  if not player then return end
  _ObjLeaveScene(player)
  _ReleaseObj(player)
  player = nil
end

function TimerDispatch(now)
  if player and not _IsMoving(monster) then
    _StartMove(monster, turnX, 500, 0)
    turnX = turnX == 3200 and 1400 or 3200
  end
end

function MsgDispatch(id, msgId)
  local message = {}
  if msgId == 600 and _ReadMsg(msgId, message) then
    _SendMsgByFD(600, id, message)
    join(id)
    _SendMsgByFD(611, id, {visits = countVisit()})
  elseif msgId == 1 then
    -- The client closed its socket.
    leave()
  end
end
-- Last: the client's frames are taken from here on.
_SetServerInfo(0, 0, "localhost", 0, 0)
