-- Start script that ends the process with os.exit once its server runs,
-- from inside a frame listener, while the server thread is busy.
local stage = QXStage:instance()
stage:addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
    local started = io.open("server_started.txt")
    if started then
        started:close()
        print("exiting")
        os.exit(3)
    end
end))
