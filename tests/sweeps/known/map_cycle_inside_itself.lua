-- A shadow map whose target holds the grab image runs the map cycle inside
-- itself until the stack overflows. Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/map_cycle_inside_itself",
  part = nil,
  steps = {
    "QXRenderer.sOpenShadowMap = true",
    "QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function() QXRenderer.sUpdateShadowMap = true end))",
    "V.grab = QXGrabImage:instance(); V.grab:createTexture(160, 120); V.grab:setTargetLayer(QXLayer:mapLayer()); QXLayer:effectLayer():addChild(V.grab)",
    "QXShadowMap:instance():createTexture(64, 64)",
    "QXShadowMap:instance():setTarget(QXLayer:effectLayer())",
    {frames = 2},
  },
}
