-- A role whose heading is no number (a turn toward NaN ended by a member
-- that lands it on the target) starts a move: the turn toward the move's
-- heading compares whole degrees, which a NaN heading has none of. The
-- turn happens at once instead of converting NaN to an integer.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "inherited-members/character/QXMainRole/QXRole.setAnimRotationZ",
  part = "character",
  steps = {
    [[V.o1 = W.hero]],
    [[V.o1:setAnimRotationZ(0/0)]],
    [[V.o1:stopRotate()]],
    [[W.hero:startMove(2, 2, 'wave')]],
    [[W.hero:updateMove(0.1); W.hero:stopMove('idle', 0)]],
  },
}
