-- The embedded server of the script API fuzz target: it has nothing to do.
function Connect2AllGameSvr() end
function save_db_signal() end
function cmd_str_signal(text) end
function check_memory_signal(mb) return false end
function TimerDispatch(now) end
