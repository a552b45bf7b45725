-- The default game. It grows with the engine.
print("QXEngine sample game")
