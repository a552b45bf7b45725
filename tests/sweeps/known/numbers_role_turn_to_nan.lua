-- A role told to turn to a heading that is not a number (a script's
-- setAnimRotationZ(0/0), or startMove toward a point that is not one), then
-- moved a frame: the turn compared the heading in whole degrees by a plain
-- conversion to an integer.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/numbers_role_turn_to_nan",
  part = "character",
  steps = {
    "W.hero:setAnimRotateSpeed(90)",
    "W.hero:setAnimRotationZ(0/0)",
    "W.hero:updateMove(0.1)",
    "W.hero:setAnimRotationZ(1e300)",
    "W.hero:updateMove(0.1)",
    "W.hero:setAnimRotationZ(-1/0)",
    "W.hero:updateMove(0.1)",
    "W.hero:startMove(0/0, 5, 'wave')",
    {frames = 3},
    "W.hero:updateMove(0.1)",
    {frames = 2},
  },
}
