-- Server script of the X11 tests: its save takes a moment (well within the
-- second a stop waits for it, even on a busy machine), so a restart that
-- does not wait for it may start the next run before the file is there.
-- QX_TEST_SAVE_SECONDS makes it a save that shows no progress for longer
-- than a stop waits for one.
local hold = tonumber(os.getenv("QX_TEST_SAVE_SECONDS") or "") or 0.05
function save_db_signal()
    local start = os.clock()
    while os.clock() - start < hold do
    end
    local f = io.open("server_saved.txt", "w")
    f:write("saved")
    f:close()
end
function Connect2AllGameSvr() end
function cmd_str_signal(text) end
function check_memory_signal(mb) return false end
function TimerDispatch(now) end
