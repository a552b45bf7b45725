-- An effect that turns toward its flight's target, standing at a position
-- that is not a number (or past an int's range in whole degrees): its
-- heading was made whole degrees by a plain conversion to an integer at the
-- flight's start and on every step toward a moving target.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/numbers_effect_flight_from_nan",
  part = "effect",
  steps = {
    "W.effect.mFlyingRotate = true",
    "W.effect:setPositionX(0/0)",
    "W.effect:moveToTarget(QXVector3(1, 2, 3), nil, 1)",
    {frames = 2},
    "V.target = W.fileEffect; W.fileEffect:setPositionX(1e300)",
    "W.effect:setPositionX(1)",
    "W.effect:moveToTarget(QXVector3(1, 2, 3), V.target, 1)",
    {frames = 3},
    "V.target:setPositionX(-1/0)",
    {frames = 3},
  },
}
