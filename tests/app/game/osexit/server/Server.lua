-- Server of the os.exit case: says it runs, keeps its timers busy, and
-- leaves a file when it is asked to save.
local function touch(name)
  local f = io.open(name, "w")
  f:write(name)
  f:close()
end
function save_db_signal() touch("server_saved.txt") end
function TimerDispatch(now) end
touch("server_started.txt")
