-- Clips far off the screen (a widget moved or scaled by numbers past an
-- int's range, a clip rectangle of 1e300): the device's scissor took the
-- sides' differences in ints, which overflowed.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/numbers_scissor_far_off",
  part = "widgets",
  steps = {
    "W.field:setPositionY(-1e300)",
    {frames = 2},
    "W.field:setPositionY(0); W.field:setScaleY(1e300)",
    {frames = 2},
    "W.field:setScaleY(1); W.extra:setClipRect(-1e300, -1e300, 1/0, 1e300)",
    {frames = 2},
    "W.extra:setClipRect(-2147483648, 2147483647, 2147483647, 2147483647)",
    {frames = 2},
  },
}
