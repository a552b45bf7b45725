-- Server script of the end-to-end start-up tests: leaves a file behind for
-- each callback the client's start-up and shut-down must cause.
local function touch(name, text)
  local f = io.open(name, "w")
  f:write(text or name)
  f:close()
end
function Connect2AllGameSvr() touch("server_connected.txt") end
function save_db_signal() touch("server_saved.txt") end
function cmd_str_signal(text) end
function check_memory_signal(mb) return false end
function TimerDispatch(now) end
touch("server_started.txt")
