-- The server runs normally, but its save never returns: the client must end
-- within its stop bound all the same.
local function touch(name)
  local f = io.open(name, "w")
  f:write(name)
  f:close()
end
function Connect2AllGameSvr() touch("server_connected.txt") end
function save_db_signal()
  touch("server_saving.txt")
  while true do end
end
function cmd_str_signal(text) end
function check_memory_signal(mb) return false end
function TimerDispatch(now) end
touch("server_started.txt")
