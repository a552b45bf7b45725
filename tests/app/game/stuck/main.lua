-- Start script whose server never gives its logic loop back.
print("stuck game")
