-- The sample game's embedded server: it keeps a visit counter in the
-- document store and logs each start.
function Connect2AllGameSvr() end
function TimerDispatch(now) end
function check_memory_signal(mb) return false end
function cmd_str_signal(text) print("console command: " .. tostring(text)) end
function save_db_signal() end
