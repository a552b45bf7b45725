-- Start script whose server writes a large state at the close: the window
-- closes as soon as the server says it is ready.
print("slowsave game")
QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function()
  local f = io.open("ready.txt")
  if f then
    f:close()
    os.remove("ready.txt")
    QXStage:instance():dispose()
  end
end))
