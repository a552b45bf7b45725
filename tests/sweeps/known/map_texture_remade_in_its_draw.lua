-- A shadow map's createTexture from a listener that runs while the map
-- draws its target frees the texture being drawn into.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/map_texture_remade_in_its_draw",
  part = nil,
  steps = {
    "QXRenderer.sOpenShadowMap = true",
    "QXStage:instance():addEventListener(QXEvent.ENTER_FRAME, QXFunction(function() QXRenderer.sUpdateShadowMap = true end))",
    "V.grab = QXGrabImage:instance(); V.grab:createTexture(160, 120); V.grab:setTargetLayer(QXLayer:mapLayer()); QXLayer:effectLayer():addChild(V.grab)",
    "QXShadowMap:instance():createTexture(64, 64)",
    "V.target = QXSprite:new(); QXLayer:mapLayer():addChild(V.target)",
    "V.hook = QXComponent:new(); V.hook:initWithEmpty(); V.target:addChild(V.hook)",
    "QXShadowMap:instance():setTarget(V.target)",
    "V.hook:addEventListener(QXEvent.RESIZE, QXFunction(function() QXShadowMap:instance():createTexture(32, 32); V.hook:setWidth(V.hook:getWidth() == 50 and 51 or 50) end))",
    {frames = 1},
    "V.hook:setWidth(50)",
    {frames = 3},
  },
}
