-- The effect a character holds dispatches OBJ_DISPOSE from inside the
-- character's destructor; a listener there reaches the half-destroyed
-- character. Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/effect_dispose_in_avatar_destructor",
  part = nil,
  steps = {
    "V.hero = QXMainRole:new(); QXLayer:mapLayer():addChild(V.hero); V.hero:setEffectSystem('effects/hit.effect', true)",
    {frames = 3},
    "V.fx = V.hero:getEffectSystem('effects/hit.effect')",
    "V.fx:addEventListener(QXObjEvent.OBJ_DISPOSE, QXFunction(function() V.hero:setWingUrl('models/swing.mesh') end))",
    {frames = 1},
    "V.hero:delete()",
    {frames = 2},
  },
}
