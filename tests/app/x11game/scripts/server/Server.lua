-- Server script of the X11 tests: its save takes a moment (well within the
-- second a stop waits for it, even on a busy machine), so a restart that
-- does not wait for it may start the next run before the file is there.
function save_db_signal()
    local start = os.clock()
    while os.clock() - start < 0.05 do
    end
    local f = io.open("server_saved.txt", "w")
    f:write("saved")
    f:close()
end
function Connect2AllGameSvr() end
function cmd_str_signal(text) end
function check_memory_signal(mb) return false end
function TimerDispatch(now) end
