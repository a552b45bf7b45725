-- The stage drawn as an object runs a whole frame tick: ENTER_FRAME inside
-- its own dispatch. The sweeps' own check reports it (SWEEP FAULT).
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/stage_drawn_as_object",
  part = nil,
  steps = {
    "V.frameSeen = -1; QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function() local f = qxsweep.frameCount() if V.frameSeen == f then sweep.fault('ENTER_FRAME dispatched twice in one frame of the loop') end V.frameSeen = f end))",
    "V.rt = QXRenderTexture:new(); V.rt:create(64, 64)",
    "QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function() V.rt:draw(QXStage:instance()) end))",
    {frames = 3},
  },
}
