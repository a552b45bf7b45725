-- Start script whose server saves for ever once asked to stop.
print("hangsave game")
