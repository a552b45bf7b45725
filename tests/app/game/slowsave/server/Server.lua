-- Keeps SLOWSAVE_N players' state in memory and writes each one with its own
-- update at the save signal, so the save at the close takes longer than a
-- stop waits for a server that shows no progress. SLOWSAVE_PHASE=check
-- counts what the last session saved into count.txt.
local n = tonumber(os.getenv("SLOWSAVE_N") or "") or 200000
function Connect2AllGameSvr() end
function check_memory_signal(mb) return false end
function cmd_str_signal(text) end
function MsgDispatch() end
function TimerDispatch(now) end
local db = _CreateDB()
_ConnectDB(db, "", "game", "", "")
local function touch(name, text)
  local f = io.open(name, "w")
  f:write(text or "")
  f:close()
end
if os.getenv("SLOWSAVE_PHASE") == "check" then
  touch("count.txt", tostring(_CountDB(db, "players", {gold = 2})))
  function save_db_signal() end
  touch("ready.txt")
  return
end
function save_db_signal()
  for i = 1, n do
    _UpdateDB(db, "players", {_id = "p" .. i}, {_id = "p" .. i, gold = 2}, 1)
  end
  touch("saved.txt", tostring(n))
end
touch("ready.txt")
