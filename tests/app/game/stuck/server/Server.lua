-- The server's main chunk never returns, so its logic loop never sees a stop
-- request; the client must give up on it instead of waiting for good.
function save_db_signal()
  local f = io.open("server_saved.txt", "w")
  f:write("saved")
  f:close()
end
local f = io.open("server_stuck.txt", "w")
f:write("stuck")
f:close()
while true do end
