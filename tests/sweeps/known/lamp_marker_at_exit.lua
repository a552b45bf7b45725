-- The run ends with a scene and the marker a script made for one of its
-- lamps still held: closing the script state collects the scene, whose
-- lamp frees the marker, before the marker's own value (made first, it is
-- collected last). The marker's value must then free nothing.
-- Run: tools/sweep.sh --repro THIS_FILE
return {
  id = "known/lamp_marker_at_exit",
  keep = true,
  steps = {
    "V.marker = QXObj3D:new()",
    "V.scene = QXScene:new(); V.scene:initWithEmpty(2, 2, 8, 32, 32, 1)",
    "V.lamp = V.scene:addLamp(V.marker)",
    "V.record = V.scene:addSceneObj(QXObj3D:new())",
    {frames = 2},
  },
}
